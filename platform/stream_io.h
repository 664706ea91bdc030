// Reading and writing the standard streams of a filter, by file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Appends up to most bytes read from fd to into, reading until it has them or
// the stream ends. Returns how many came: fewer than most only at the end.
// Throws FileError "Cannot read standard input" when the read fails.
std::size_t ReadMore(int fd, std::string& into, std::size_t most);
// One read of up to most bytes into the room at into: what is there now, or
// 0 at the end of the stream. Throws as ReadMore does.
std::size_t ReadSome(int fd, char* into, std::size_t most);

// When fd is a regular file (stdin redirected from one): where it stands and
// how many bytes follow. nullopt for a pipe, a terminal and the like.
struct FilePlace {
  std::uint64_t offset;
  std::uint64_t left;
};
std::optional<FilePlace> RegularFilePlace(int fd);

// Reads up to most bytes of the file fd from offset into into (what it held
// replaced), leaving where fd stands alone. Returns how many came. Throws
// FileError "Cannot read standard input" when the read fails.
std::size_t ReadAt(int fd, std::uint64_t offset, std::string& into, std::size_t most);

// When fd is a pipe, asks for a buffer of a megabyte, so that a writer
// hands over more at each turn; only a hint.
void WidenPipe(int fd);

// Moves the file fd to offset. Throws FileError "Cannot read standard input".
void SeekTo(int fd, std::uint64_t offset);

// Writes every byte to fd; throws FileError "Stream write error" when it cannot.
void WriteOut(int fd, std::string_view bytes);

}  // namespace platform
