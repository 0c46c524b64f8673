/* The floor of the benchmarks: the least work that visits every directory
 * of a tree. Each directory is opened relative to its parent's descriptor
 * and read with getdents64 into one large buffer per level; every name is
 * looked at (to skip "." and ".." and to find subdirectories by d_type)
 * and nothing is matched, sorted or written.
 *
 *     walk_floor [-c] DIR     -c prints the directories and other entries seen
 *     walk_floor -2 DIR        the same walk on two threads, each taking every
 *                              other subdirectory of DIR: what two cores give
 *                              for the kernel's part, with no handing over
 *
 * Build: cc -O2 -pthread -o walk_floor walk_floor.c
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <stdlib.h>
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

/* Two threads: the top directory's subdirectories, dealt out in turn. */
static int top;
static char** subdirectories;
static size_t subdirectory_count;

static void* walk_share(void* share) {
  for (size_t i = (size_t)share; i < subdirectory_count; i += 2) {
    int child = openat(top, subdirectories[i],
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (child < 0) continue;
    walk(child);
    close(child);
  }
  return NULL;
}

static void walk_on_two_threads(int fd) {
  top = fd;
  DIR* stream = fdopendir(dup(fd));
  if (stream == NULL) return;
  size_t room = 0;
  for (struct dirent* entry; (entry = readdir(stream)) != NULL;) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
      continue;
    if (entry->d_type != DT_DIR) continue;
    if (subdirectory_count == room) {
      room = room ? 2 * room : 64;
      subdirectories = realloc(subdirectories, room * sizeof *subdirectories);
      if (subdirectories == NULL) abort();
    }
    subdirectories[subdirectory_count++] = strdup(name);
  }
  closedir(stream);
  pthread_t other;
  if (pthread_create(&other, NULL, walk_share, (void*)1) != 0) abort();
  walk_share((void*)0);
  pthread_join(other, NULL);
}

int main(int argc, char** argv) {
  int count = argc > 2 && strcmp(argv[1], "-c") == 0;
  int two = argc > 2 && strcmp(argv[1], "-2") == 0;
  if (argc != 2 + count + two) {
    fprintf(stderr, "usage: walk_floor [-c | -2] DIR\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    perror(path);
    return 1;
  }
  if (two)
    walk_on_two_threads(fd);
  else
    walk(fd);
  close(fd);
  if (count) printf("%llu directories, %llu other entries\n", directories, others);
  return 0;
}
