/* Loaded into a program with LD_PRELOAD: the program kills itself when it
   is about to remove a name ending in TARVOLIN_KILL_AT_UNLINK, so that a
   test can stop it at a moment too short to hit from outside. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void KillIfWanted(const char* path) {
  const char* wanted = getenv("TARVOLIN_KILL_AT_UNLINK");
  if (wanted == NULL || *wanted == '\0' || path == NULL) return;
  const size_t length = strlen(path);
  const size_t tail = strlen(wanted);
  if (length >= tail && strcmp(path + length - tail, wanted) == 0) raise(SIGKILL);
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  KillIfWanted(path);
  return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (real == NULL) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
  KillIfWanted(path);
  return real(dir, path, flags);
}
