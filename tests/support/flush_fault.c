/* Loaded into a program with LD_PRELOAD: every flush (fsync, fdatasync) of
   the file or folder named by TARVOLIN_FAIL_FLUSH fails with EIO, as a disk
   that loses a write does; with TARVOLIN_FAIL_FLUSH_ONCE set, only the first.
   Every read of the file named by TARVOLIN_FAIL_READ fails with EIO, as a bad
   sector does. Other calls go through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Names(int fd, const char* wanted) {
  if (wanted == NULL || *wanted == '\0') return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  size_t length = strlen(wanted);
  while (length > 1 && wanted[length - 1] == '/') --length;
  return (size_t)n == length && strncmp(path, wanted, length) == 0;
}

static int IsTheFailingOne(int fd) {
  if (!Names(fd, getenv("TARVOLIN_FAIL_FLUSH"))) return 0;
  static atomic_int failed;
  return getenv("TARVOLIN_FAIL_FLUSH_ONCE") == NULL || atomic_fetch_add(&failed, 1) == 0;
}

int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  if (IsTheFailingOne(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  if (IsTheFailingOne(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (Names(fd, getenv("TARVOLIN_FAIL_READ"))) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, count);
}
