// Reading and writing the standard streams of a filter, by file descriptor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Appends up to most bytes read from fd to into, reading until it has them or
// the stream ends. Returns how many came: fewer than most only at the end.
// Throws FileError "Cannot read standard input" when the read fails.
std::size_t ReadMore(int fd, std::string& into, std::size_t most);

// Writes every byte to fd; throws FileError "Stream write error" when it cannot.
void WriteOut(int fd, std::string_view bytes);

}  // namespace platform
