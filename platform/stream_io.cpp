#include "platform/stream_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_error.h"
#include "platform/write_all.h"

namespace platform {

std::size_t ReadSome(int fd, char* into, std::size_t most) {
  for (;;) {
    const ssize_t n = ::read(fd, into, most);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw FileError("Cannot read standard input", errno);
  }
}

namespace {

// Reads into into + start until most bytes came or the input ended, from the
// file's own place, or from offset without moving it; into ends after what
// came, also when a read fails. The string grows a step at a time as bytes
// come: zeroing all of a large room first would touch its fresh memory
// before the first read, while a pipe's writer waits on a full pipe.
std::size_t Fill(int fd, std::string& into, std::size_t start, std::size_t most,
                 std::optional<std::uint64_t> offset) {
  constexpr std::size_t kStep = std::size_t{1} << 20;
  std::size_t got = 0;
  while (got < most) {
    const std::size_t ask = std::min(kStep, most - got);
    into.resize(start + got + ask);
    char* const at = into.data() + start + got;
    const ssize_t n =
        offset ? ::pread(fd, at, ask, static_cast<off_t>(*offset + got)) : ::read(fd, at, ask);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      into.resize(start + got);
      throw FileError("Cannot read standard input", error);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  into.resize(start + got);
  return got;
}

}  // namespace

std::size_t ReadMore(int fd, std::string& into, std::size_t most) {
  return Fill(fd, into, into.size(), most, std::nullopt);
}

std::optional<FilePlace> RegularFilePlace(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  // A position past the end is refused because the subtraction below would go negative and wrap to
  // a huge unsigned count.
  if (at < 0 || at > st.st_size) return std::nullopt;
  return FilePlace{static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(st.st_size - at)};
}

std::size_t ReadAt(int fd, std::uint64_t offset, std::string& into, std::size_t most) {
  return Fill(fd, into, 0, most, offset);
}

void WidenPipe(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

void SeekTo(int fd, std::uint64_t offset) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw FileError("Cannot read standard input", errno);
  }
}

void WriteOut(int fd, std::string_view bytes) {
  if (!WriteAll(fd, bytes)) ThrowWriteShort(errno);
}

}  // namespace platform
