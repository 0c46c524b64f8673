/* The floor of the benchmarks: the least work that visits every directory
 * of a tree. Each directory is opened relative to its parent's descriptor
 * and read with getdents64 into one large buffer per level; every name is
 * looked at (to skip "." and ".." and to find subdirectories by d_type)
 * and nothing is matched, sorted or written.
 *
 *     walk_floor [-c] DIR     -c prints the directories and other entries seen
 *
 * Build: cc -O2 -o walk_floor walk_floor.c
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kBufferSize = 64 * 1024 };

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

static unsigned long long directories, others;

static void walk(int fd) {
  char buffer[kBufferSize];
  for (;;) {
    long size = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (size <= 0) break;
    for (long at = 0; at < size;) {
      struct linux_dirent64* entry = (struct linux_dirent64*)(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
        continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info;
        if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode))
          type = DT_DIR;
      }
      if (type != DT_DIR) {
        ++others;
        continue;
      }
      ++directories;
      int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (child < 0) continue;
      walk(child);
      close(child);
    }
  }
}

int main(int argc, char** argv) {
  int count = argc > 2 && strcmp(argv[1], "-c") == 0;
  if (argc != 2 + count) {
    fprintf(stderr, "usage: walk_floor [-c] DIR\n");
    return 2;
  }
  int fd = open(argv[1 + count], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    perror(argv[1 + count]);
    return 1;
  }
  walk(fd);
  close(fd);
  if (count) printf("%llu directories, %llu other entries\n", directories, others);
  return 0;
}
