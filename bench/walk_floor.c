/* The floor of the benchmarks: the least work that visits every directory
 * of a tree. Each directory is opened relative to its parent's descriptor
 * and read with getdents64 into one large buffer per level; every name is
 * looked at (to skip "." and ".." and to find subdirectories by d_type)
 * and nothing is matched, sorted or written.
 *
 *     walk_floor [-c] DIR     -c prints the directories and other entries seen
 *     walk_floor -2 DIR        the same reads on two threads that share one
 *                              stack of open directories: what two cores give
 *                              for the kernel's part, in no order
 *
 * Build: cc -O2 -pthread -o walk_floor walk_floor.c
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum {
  kBufferSize = 64 * 1024
};

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

static unsigned long long directories, others;

/* One entry of a directory read from `fd`: the subdirectory it names,
 * opened, or -1 (counted either way; "." and ".." are passed over). */
static int open_if_directory(int fd, const struct linux_dirent64* entry,
                             unsigned long long* seen_directories,
                             unsigned long long* seen_others) {
  const char* name = entry->d_name;
  if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
    return -1;
  unsigned char type = entry->d_type;
  if (type == DT_UNKNOWN) {
    struct stat info;
    if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      type = DT_DIR;
  }
  if (type != DT_DIR) {
    ++*seen_others;
    return -1;
  }
  ++*seen_directories;
  int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (child < 0 && errno == EMFILE) {
    /* A floor that silently skipped directories would be no floor. */
    fprintf(stderr, "walk_floor: out of descriptors; raise ulimit -n\n");
    exit(1);
  }
  return child;
}

/* A growing array of descriptors. */
struct descriptors {
  int* items;
  size_t count, room;
};

static void push(struct descriptors* list, int descriptor) {
  if (list->count == list->room) {
    list->room = list->room ? 2 * list->room : 64;
    list->items = realloc(list->items, list->room * sizeof *list->items);
    if (list->items == NULL) abort();
  }
  list->items[list->count++] = descriptor;
}

/* Reads the directory `fd` to its end with `buffer`, handing each
 * subdirectory, opened, to `found`. */
static void read_directory(int fd, char* buffer, unsigned long long* seen_directories,
                           unsigned long long* seen_others,
                           void (*found)(int child, void* context), void* context) {
  for (;;) {
    long size = syscall(SYS_getdents64, fd, buffer, kBufferSize);
    if (size <= 0) break;
    for (long at = 0; at < size;) {
      struct linux_dirent64* entry = (struct linux_dirent64*)(buffer + at);
      at += entry->d_reclen;
      int child = open_if_directory(fd, entry, seen_directories, seen_others);
      if (child >= 0) found(child, context);
    }
  }
}

static void walk(int fd);

static void walk_and_close(int child, void* unused) {
  (void)unused;
  walk(child);
  close(child);
}

static void walk(int fd) {
  char buffer[kBufferSize];
  read_directory(fd, buffer, &directories, &others, walk_and_close, NULL);
}

/* Two threads sharing one stack of open directories: each takes the
 * directory on top, reads it to the end, opens its subdirectories and puts
 * them on the stack. Neither waits for the other while there is work, so
 * the two finish together whatever the tree's shape: the least two cores
 * need for the kernel's part, with no order kept and nothing handed over
 * but descriptors. */
static struct descriptors pending;
static size_t unfinished; /* directories on the stack or being read */
static pthread_mutex_t pending_lock = PTHREAD_MUTEX_INITIALIZER;

static void keep(int child, void* children) { push(children, child); }

static void* walk_shared(void* unused) {
  (void)unused;
  char buffer[kBufferSize];
  struct descriptors children = {NULL, 0, 0};
  unsigned long long seen_directories = 0, seen_others = 0;
  for (;;) {
    pthread_mutex_lock(&pending_lock);
    int fd = -1;
    if (pending.count > 0) fd = pending.items[--pending.count];
    size_t left = unfinished;
    pthread_mutex_unlock(&pending_lock);
    if (fd < 0) {
      if (left == 0) break;
      sched_yield();
      continue;
    }
    children.count = 0;
    read_directory(fd, buffer, &seen_directories, &seen_others, keep, &children);
    close(fd);
    pthread_mutex_lock(&pending_lock);
    /* The first subdirectory on top: taken next, as a depth-first walk would. */
    for (size_t i = children.count; i-- > 0;) push(&pending, children.items[i]);
    unfinished += children.count;
    --unfinished;
    pthread_mutex_unlock(&pending_lock);
  }
  free(children.items);
  pthread_mutex_lock(&pending_lock);
  directories += seen_directories;
  others += seen_others;
  pthread_mutex_unlock(&pending_lock);
  return NULL;
}

static void walk_on_two_threads(int fd) {
  /* The stack holds the unread siblings of every directory on the way
   * down, open: as many descriptors as the system allows. */
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  int top = dup(fd);
  if (top < 0) return;
  push(&pending, top);
  unfinished = 1;
  pthread_t other;
  if (pthread_create(&other, NULL, walk_shared, NULL) != 0) abort();
  walk_shared(NULL);
  pthread_join(other, NULL);
  free(pending.items);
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
