// Room for a stream read ahead of its use, in which any stretch of up to its
// size reads as one run of bytes: the same memory is mapped twice, one copy
// after the other, so a stretch that runs past the end goes on at the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class StreamRing {
 public:
  // A ring of at least size bytes; null when the system offers none.
  static std::unique_ptr<StreamRing> Make(std::size_t size);
  ~StreamRing();
  StreamRing(const StreamRing&) = delete;
  StreamRing& operator=(const StreamRing&) = delete;

  // Where the stream's byte at offset stands; Size() bytes on from it are
  // one run.
  char* At(std::uint64_t offset) const { return base_ + offset % size_; }
  std::size_t Size() const { return size_; }

 private:
  StreamRing(char* base, std::size_t size) : base_(base), size_(size) {}
  char* base_;
  std::size_t size_;
};

}  // namespace platform
