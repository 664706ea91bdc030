// How many processors this process may run on.
#pragma once

namespace platform {

// The processors the process's affinity allows (taskset), at least one.
int UsableCores();

}  // namespace platform
