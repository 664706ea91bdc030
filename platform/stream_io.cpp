#include "platform/stream_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::size_t ReadInto(int fd, char* into, std::size_t most) {
  std::size_t got = 0;
  while (got < most) {
    const ssize_t n = ::read(fd, into + got, most - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("Cannot read standard input", errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::size_t ReadMore(int fd, std::string& into, std::size_t most) {
  const std::size_t start = into.size();
  into.resize(start + most);
  std::size_t got = 0;
  try {
    got = ReadInto(fd, into.data() + start, most);
  } catch (const FileError&) {
    // What came before the failure is not told apart: the read failed.
    into.resize(start);
    throw;
  }
  into.resize(start + got);
  return got;
}

std::optional<FilePlace> RegularFilePlace(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at > st.st_size) return std::nullopt;
  return FilePlace{static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(st.st_size - at)};
}

std::size_t ReadAt(int fd, std::uint64_t offset, std::string& into, std::size_t most) {
  into.resize(most);
  std::size_t got = 0;
  while (got < most) {
    const ssize_t n = ::pread(fd, into.data() + got, most - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      into.resize(got);
      throw FileError("Cannot read standard input", error);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  into.resize(got);
  return got;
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
