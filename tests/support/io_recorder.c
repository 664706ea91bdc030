// A recorder of what a process asks of the file system, loaded with
// LD_PRELOAD: every write, truncation, flush, name made, moved or removed, in
// the order the calls finished, to the file TARVOLIN_IO_LOG names. From it a
// test rebuilds the disk a power cut would leave at any point (power_cut.h).
// Without TARVOLIN_IO_LOG every call passes straight through.
//
// One line an event, fields separated by blanks, names and bytes in hex:
//   C ino                     a file made anew (its old bytes, if any, gone)
//   W ino offset bytes        bytes written at offset
//   T ino size                cut or grown to size
//   FB ino seq / FE seq       a flush of ino begun / ended (a folder: its names)
//   AB seq / AE seq           a flush of everything begun / ended
//   N dir name ino kind       the name in folder dir now leads to ino (f, d, l)
//   X dir name                the name in folder dir is gone
//   R dir name dir2 name2 ino kind   the name moved, in one step
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// -2 means the log has not been asked for yet, -1 that there is none or it could not be opened;
// from 0 up it is the open log.
static int log_fd = -2;
static unsigned long flush_seq = 0;
static pthread_mutex_t seq_lock = PTHREAD_MUTEX_INITIALIZER;

// RTLD_NEXT finds the next definition after this library's own, so a wrapper reaches the real
// function and not itself.
#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

// Opens the log on first use and keeps the answer. The raw system call goes round the openat
// defined below, which would come back here through MayMake before log_fd is set. O_APPEND puts
// each line at the end even when several processes share the log.
static int LogFd(void) {
  if (log_fd == -2) {
    const char* path = getenv("TARVOLIN_IO_LOG");
    log_fd = path == NULL ? -1
                          : (int)syscall(SYS_openat, AT_FDCWD, path,
                                         O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  return log_fd;
}

struct Line {
  char* text;
  size_t size;
  size_t room;
};

// Appends n bytes, growing the buffer to twice what is needed. A first piece of 4 bytes gives room
// (0 + 4 + 2) * 2 = 12, so the newline after it fits without another realloc.
static void Put(struct Line* line, const char* bytes, size_t n) {
  if (line->size + n + 2 > line->room) {
    line->room = (line->size + n + 2) * 2;
    line->text = realloc(line->text, line->room);
  }
  memcpy(line->text + line->size, bytes, n);
  line->size += n;
}

// For short fixed parts only: the text must fit the 128 bytes of buffer, since n is the full
// length even where vsnprintf cut the text. Names and data go through PutHex.
static void PutText(struct Line* line, const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Put(line, buffer, (size_t)n);
}

// Writes a blank and then two digits a byte, so a name with blanks or newlines cannot split a
// line: "a b" becomes 612062. Empty input gives "-", which keeps the number of fields the same.
static void PutHex(struct Line* line, const void* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  const unsigned char* p = bytes;
  Put(line, " ", 1);
  if (n == 0) Put(line, "-", 1);
  for (size_t i = 0; i < n; ++i) {
    const char pair[2] = {digits[p[i] >> 4], digits[p[i] & 15]};
    Put(line, pair, 2);
  }
}

// Ends the line and writes it by system call, past the wrapped write. A short write is carried on
// from done; an error drops the rest. The text is freed here, so the line must not be used again.
static void Emit(struct Line* line) {
  Put(line, "\n", 1);
  size_t done = 0;
  while (done < line->size) {
    const long n = syscall(SYS_write, log_fd, line->text + done, line->size - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
  free(line->text);
}

static int IsRegular(int fd, struct stat* st) {
  return fstat(fd, st) == 0 && S_ISREG(st->st_mode);
}

// The folder holding name (relative to dirfd) and the last step of name.
static int FolderOf(int dirfd, const char* name, unsigned long long* dir, const char** last) {
  const char* slash = strrchr(name, '/');
  struct stat st;
  int ok;
  if (slash == NULL) {
    *last = name;
    ok = dirfd == AT_FDCWD ? stat(".", &st) : fstat(dirfd, &st);
  } else {
    char folder[PATH_MAX];
    size_t n = (size_t)(slash - name);
    if (n == 0) n = 1;  // "/name"
    if (n >= sizeof folder) return -1;
    memcpy(folder, name, n);
    folder[n] = '\0';
    *last = slash + 1;
    // Flags 0 follows a symbolic link, so dir is the inode of the folder that really holds the
    // name.
    ok = fstatat(dirfd, folder, &st, 0);
  }
  if (ok != 0) return -1;
  *dir = (unsigned long long)st.st_ino;
  return 0;
}

// Logs where name leads now, so it must run after the call that made the name. AT_SYMLINK_NOFOLLOW
// describes a link itself, which gives kind l and not the kind of its target.
static void LogName(int dirfd, const char* name) {
  if (LogFd() < 0) return;
  unsigned long long dir;
  const char* last;
  struct stat st;
  if (FolderOf(dirfd, name, &dir, &last) != 0 ||
      fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  struct Line line = {0};
  PutText(&line, "N %llu", dir);
  PutHex(&line, last, strlen(last));
  const char kind = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'f';
  PutText(&line, " %llu %c", (unsigned long long)st.st_ino, kind);
  Emit(&line);
}

// Taken before the call: the folder and name that the call removes.
struct Gone {
  int known;
  unsigned long long dir;
  char name[NAME_MAX + 1];
};

// Copies the folder's inode and the name while the path still stands as the call will see it.
// Nothing is logged yet, since the call may fail.
static struct Gone Going(int dirfd, const char* name) {
  struct Gone gone = {0};
  const char* last;
  if (LogFd() >= 0 && FolderOf(dirfd, name, &gone.dir, &last) == 0 && strlen(last) <= NAME_MAX) {
    strcpy(gone.name, last);
    gone.known = 1;
  }
  return gone;
}

static void LogGone(const struct Gone* gone) {
  if (!gone->known) return;
  struct Line line = {0};
  PutText(&line, "X %llu", gone->dir);
  PutHex(&line, gone->name, strlen(gone->name));
  Emit(&line);
}

static void LogMade(int fd) {
  struct stat st;
  if (LogFd() < 0 || !IsRegular(fd, &st)) return;
  struct Line line = {0};
  PutText(&line, "C %llu", (unsigned long long)st.st_ino);
  Emit(&line);
}

// n is the count the call returned, so a short write logs just the bytes taken, and a failed or
// empty one logs nothing.
static void LogWrite(int fd, const void* bytes, ssize_t n, off_t offset) {
  struct stat st;
  if (n <= 0 || LogFd() < 0 || !IsRegular(fd, &st)) return;
  struct Line line = {0};
  PutText(&line, "W %llu %lld", (unsigned long long)st.st_ino, (long long)offset);
  PutHex(&line, bytes, (size_t)n);
  Emit(&line);
}

// Logs the start of a flush before the real call and returns the number that pairs it with its
// end; fd below 0 stands for everything. The lock keeps two threads from taking the same number. 0
// means no line was written.
static unsigned long FlushBegun(int fd) {
  struct stat st;
  if (LogFd() < 0) return 0;
  pthread_mutex_lock(&seq_lock);
  const unsigned long seq = ++flush_seq;
  pthread_mutex_unlock(&seq_lock);
  struct Line line = {0};
  if (fd < 0) {
    PutText(&line, "AB %lu", seq);
  } else if (fstat(fd, &st) == 0) {
    PutText(&line, "FB %llu %lu", (unsigned long long)st.st_ino, seq);
  } else {
    free(line.text);
    return 0;
  }
  Emit(&line);
  return seq;
}

// A failed flush gets no end line, so the replay takes nothing from it as durable.
static void FlushEnded(unsigned long seq, int all, int result) {
  if (seq == 0 || result != 0) return;
  struct Line line = {0};
  PutText(&line, all ? "AE %lu" : "FE %lu", seq);
  Emit(&line);
}

// Whether an open with flags may make the file anew: asked before the call.
static int MayMake(int dirfd, const char* path, int flags) {
  if (LogFd() < 0) return 0;
  // O_TRUNC counts even when the file exists, as its C line tells that the old bytes are gone.
  // With O_CREAT alone only a path not found before the call counts.
  if ((flags & O_TRUNC) != 0) return 1;
  struct stat st;
  return (flags & O_CREAT) != 0 && fstatat(dirfd, path, &st, 0) != 0;
}

static int Created(int fd, int made) {
  if (fd >= 0 && made) LogMade(fd);
  return fd;
}

// The mode argument an open takes only when it may create the file.
#define TAKE_MODE(flags)         \
  mode_t mode = 0;               \
  if (((flags)&O_CREAT) != 0) {  \
    va_list args;                \
    va_start(args, flags);       \
    mode = va_arg(args, mode_t); \
    va_end(args);                \
  }

// Logs the name before the file itself, N and then C. N follows a successful open with O_CREAT
// even where the file was there already.
static int Opened(int dirfd, const char* path, int flags, int made, int fd) {
  if (fd >= 0 && (flags & O_CREAT) != 0) LogName(dirfd, path);
  return Created(fd, made);
}

// made is settled before the open, and the real call is an argument of Opened, so it has returned
// before anything about it is logged. The other open wrappers keep this order.
int open(const char* path, int flags, ...) {
  TAKE_MODE(flags);
  const int made = MayMake(AT_FDCWD, path, flags);
  return Opened(AT_FDCWD, path, flags, made,
                REAL("open", int (*)(const char*, int, ...))(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  TAKE_MODE(flags);
  const int made = MayMake(AT_FDCWD, path, flags);
  return Opened(AT_FDCWD, path, flags, made,
                REAL("open64", int (*)(const char*, int, ...))(path, flags, mode));
}

int openat(int dirfd, const char* path, int flags, ...) {
  TAKE_MODE(flags);
  const int made = MayMake(dirfd, path, flags);
  return Opened(dirfd, path, flags, made,
                REAL("openat", int (*)(int, const char*, int, ...))(dirfd, path, flags, mode));
}

int openat64(int dirfd, const char* path, int flags, ...) {
  TAKE_MODE(flags);
  const int made = MayMake(dirfd, path, flags);
  return Opened(dirfd, path, flags, made,
                REAL("openat64", int (*)(int, const char*, int, ...))(dirfd, path, flags, mode));
}

// Needs no check beforehand, as a successful mkstemp has made a new file. It has also filled in
// the template in path by then, so LogName sees the final name.
static int Temp(char* path, int fd) {
  if (fd >= 0) {
    LogName(AT_FDCWD, path);
    LogMade(fd);
  }
  return fd;
}

int mkstemp(char* path) {
  return Temp(path, REAL("mkstemp", int (*)(char*))(path));
}

int mkstemp64(char* path) {
  return Temp(path, REAL("mkstemp64", int (*)(char*))(path));
}

ssize_t write(int fd, const void* bytes, size_t n) {
  const ssize_t done = REAL("write", ssize_t(*)(int, const void*, size_t))(fd, bytes, n);
  if (done > 0 && LogFd() >= 0 && fd != log_fd) {
    // The position after the write, less the bytes written, is where they began: at 105 after 5
    // bytes, the offset is 100. This holds for O_APPEND too. Pipes and sockets fail lseek and are
    // left out.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= 0) LogWrite(fd, bytes, done, end - done);
  }
  return done;
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t offset) {
  const ssize_t done =
      REAL("pwrite", ssize_t(*)(int, const void*, size_t, off_t))(fd, bytes, n, offset);
  LogWrite(fd, bytes, done, offset);
  return done;
}

ssize_t pwrite64(int fd, const void* bytes, size_t n, off_t offset) {
  const ssize_t done =
      REAL("pwrite64", ssize_t(*)(int, const void*, size_t, off_t))(fd, bytes, n, offset);
  LogWrite(fd, bytes, done, offset);
  return done;
}

// Copies must go through write() to be seen: the caller falls back to it.
ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t n,
                        unsigned flags) {
  if (LogFd() < 0) {
    return REAL("copy_file_range", ssize_t(*)(int, off_t*, int, off_t*, size_t, unsigned))(
        in, in_offset, out, out_offset, n, flags);
  }
  errno = ENOSYS;
  return -1;
}

static int LogTruncate(int fd, off_t size, int result) {
  struct stat st;
  if (result == 0 && LogFd() >= 0 && IsRegular(fd, &st)) {
    struct Line line = {0};
    PutText(&line, "T %llu %lld", (unsigned long long)st.st_ino, (long long)size);
    Emit(&line);
  }
  return result;
}

int ftruncate(int fd, off_t size) {
  return LogTruncate(fd, size, REAL("ftruncate", int (*)(int, off_t))(fd, size));
}

int ftruncate64(int fd, off_t size) {
  return LogTruncate(fd, size, REAL("ftruncate64", int (*)(int, off_t))(fd, size));
}

// Writes by other threads can land between the two lines. The replay counts only what was logged
// before the begin line, as the flush need not cover the rest.
int fsync(int fd) {
  const unsigned long seq = FlushBegun(fd);
  const int result = REAL("fsync", int (*)(int))(fd);
  FlushEnded(seq, 0, result);
  return result;
}

int fdatasync(int fd) {
  const unsigned long seq = FlushBegun(fd);
  const int result = REAL("fdatasync", int (*)(int))(fd);
  FlushEnded(seq, 0, result);
  return result;
}

// sync returns nothing, so its end is logged as a success.
void sync(void) {
  const unsigned long seq = FlushBegun(-1);
  REAL("sync", void (*)(void))();
  FlushEnded(seq, 1, 0);
}

int syncfs(int fd) {
  const unsigned long seq = FlushBegun(-1);
  const int result = REAL("syncfs", int (*)(int))(fd);
  FlushEnded(seq, 1, result);
  return result;
}

static int Moved(int from_dir, const char* from, int to_dir, const char* to, int result,
                 const struct Gone* gone) {
  (void)from_dir;
  (void)from;
  unsigned long long dir;
  const char* last;
  struct stat st;
  // The new name is looked up after the move, so the inode is that of the file moved and not of
  // one it replaced. Without a known old name there is no line at all.
  if (result != 0 || !gone->known || FolderOf(to_dir, to, &dir, &last) != 0 ||
      fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return result;
  }
  struct Line line = {0};
  PutText(&line, "R %llu", gone->dir);
  PutHex(&line, gone->name, strlen(gone->name));
  PutText(&line, " %llu", dir);
  PutHex(&line, last, strlen(last));
  const char kind = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'f';
  PutText(&line, " %llu %c", (unsigned long long)st.st_ino, kind);
  Emit(&line);
  return result;
}

static int Removed(const struct Gone* gone, int result) {
  if (result == 0) LogGone(gone);
  return result;
}

// Shared by the calls that add a name: links, symbolic links and folders. LogName finds the kind
// by itself.
static int Named(int dirfd, const char* name, int result) {
  if (result == 0) LogName(dirfd, name);
  return result;
}

int rename(const char* from, const char* to) {
  const struct Gone gone = Going(AT_FDCWD, from);
  return Moved(AT_FDCWD, from, AT_FDCWD, to,
               REAL("rename", int (*)(const char*, const char*))(from, to), &gone);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  const struct Gone gone = Going(from_dir, from);
  return Moved(
      from_dir, from, to_dir, to,
      REAL("renameat", int (*)(int, const char*, int, const char*))(from_dir, from, to_dir, to),
      &gone);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  const struct Gone gone = Going(from_dir, from);
  return Moved(from_dir, from, to_dir, to,
               REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned))(
                   from_dir, from, to_dir, to, flags),
               &gone);
}

int link(const char* from, const char* to) {
  return Named(AT_FDCWD, to, REAL("link", int (*)(const char*, const char*))(from, to));
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  return Named(to_dir, to,
               REAL("linkat", int (*)(int, const char*, int, const char*, int))(from_dir, from,
                                                                                to_dir, to, flags));
}

int symlink(const char* target, const char* to) {
  return Named(AT_FDCWD, to, REAL("symlink", int (*)(const char*, const char*))(target, to));
}

int unlink(const char* path) {
  const struct Gone gone = Going(AT_FDCWD, path);
  return Removed(&gone, REAL("unlink", int (*)(const char*))(path));
}

// With AT_REMOVEDIR this removes a folder; the X line is the same, since it speaks of the name
// alone.
int unlinkat(int dirfd, const char* path, int flags) {
  const struct Gone gone = Going(dirfd, path);
  return Removed(&gone, REAL("unlinkat", int (*)(int, const char*, int))(dirfd, path, flags));
}

int rmdir(const char* path) {
  const struct Gone gone = Going(AT_FDCWD, path);
  return Removed(&gone, REAL("rmdir", int (*)(const char*))(path));
}

int mkdir(const char* path, mode_t mode) {
  return Named(AT_FDCWD, path, REAL("mkdir", int (*)(const char*, mode_t))(path, mode));
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  return Named(dirfd, path, REAL("mkdirat", int (*)(int, const char*, mode_t))(dirfd, path, mode));
}
