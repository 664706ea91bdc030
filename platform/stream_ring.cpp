/*
 * Make builds the doubled mapping and the destructor removes it. A failure at any step gives null
 * with nothing left mapped.
 */
#include "platform/stream_ring.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<StreamRing> StreamRing::Make(std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages so the copies meet without a gap: with pages of 4096, 5000 becomes
  // 8192.
  size = (size + page - 1) / page * page;
  const int fd = ::memfd_create("tarvolin-stream", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* base = MAP_FAILED;
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
    // Reserves both halves at once, so MAP_FIXED below replaces only addresses taken here.
    base = ::mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  bool mapped = base != MAP_FAILED;
  for (std::size_t copy = 0; mapped && copy < 2; ++copy) {
    void* at = static_cast<char*>(base) + copy * size;
    mapped = ::mmap(at, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == at;
  }
  ::close(fd);  // the mappings keep the memory
  if (!mapped) {
    if (base != MAP_FAILED) ::munmap(base, 2 * size);
    return nullptr;
  }
  return std::unique_ptr<StreamRing>(new StreamRing(static_cast<char*>(base), size));
}

StreamRing::~StreamRing() {
  ::munmap(base_, 2 * size_);
}

}  // namespace platform
