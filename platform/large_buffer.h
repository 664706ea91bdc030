// Buffers of megabytes. A fresh one costs a page fault per 4 KiB when first
// touched, which on some machines takes longer than everything the program
// then does with the bytes; backed by huge pages it costs one per 2 MiB.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Asks the kernel to back the whole huge pages within [data, data + size),
// not yet touched, with huge pages. Only a hint: speed is all it changes.
void AdviseHugePages(void* data, std::size_t size);

// Reserves room for size bytes in s. When that takes a fresh buffer of
// megabytes, the kernel is asked to back it with huge pages, where it can.
void ReserveLarge(std::string& s, std::size_t size);

}  // namespace platform
