/* Loaded into a program with LD_PRELOAD: when the program renames a file
   over a name ending in TARVOLIN_APPEND_AT_RENAME, another program's append
   lands in the old file at that very moment: the old file is opened before
   the rename and the line TARVOLIN_APPENDED written to it right after, as by
   a program that held it open. A test cannot hit that moment from outside. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Wanted(const char* path) {
  const char* wanted = getenv("TARVOLIN_APPEND_AT_RENAME");
  if (wanted == NULL || *wanted == '\0' || path == NULL) return 0;
  const size_t length = strlen(path);
  const size_t tail = strlen(wanted);
  return length >= tail && strcmp(path + length - tail, wanted) == 0;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  const int old = Wanted(to) ? open(to, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
  const int result = real(from, to);
  if (old >= 0) {
    const char* line = getenv("TARVOLIN_APPENDED");
    if (line != NULL && write(old, line, strlen(line)) < 0) perror("append_at_rename");
    close(old);
  }
  return result;
}
