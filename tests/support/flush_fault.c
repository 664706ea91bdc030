/* Loaded into a program with LD_PRELOAD: every flush (fsync, fdatasync) of
   the file or folder named by TARVOLIN_FAIL_FLUSH fails with EIO, as a disk
   that loses a write does; with TARVOLIN_FAIL_FLUSH_ONCE set, only the first.
   Other flushes go through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int IsTheFailingOne(int fd) {
  const char* wanted = getenv("TARVOLIN_FAIL_FLUSH");
  if (wanted == NULL || *wanted == '\0') return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  size_t length = strlen(wanted);
  while (length > 1 && wanted[length - 1] == '/') --length;
  if ((size_t)n != length || strncmp(path, wanted, length) != 0) return 0;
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
