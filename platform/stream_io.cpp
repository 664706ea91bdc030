#include "platform/stream_io.h"

#include <unistd.h>

#include <cerrno>

#include "platform/file_error.h"
#include "platform/write_all.h"

namespace platform {

std::size_t ReadMore(int fd, std::string& into, std::size_t most) {
  const std::size_t start = into.size();
  into.resize(start + most);
  std::size_t got = 0;
  while (got < most) {
    const ssize_t n = ::read(fd, into.data() + start + got, most - got);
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

void WriteOut(int fd, std::string_view bytes) {
  if (!WriteAll(fd, bytes)) ThrowWriteShort(errno);
}

}  // namespace platform
