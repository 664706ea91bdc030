// Memory the program has freed, given back to the system.
#pragma once

namespace platform {

// Hands back to the system what the allocator keeps of the memory freed so
// far (a long list's scan, its pages read on other threads), so that what the
// process holds afterwards is what it uses.
void ReturnFreedMemory();

}  // namespace platform
