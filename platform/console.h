// What a command-line program needs of its process: signals and terminals.
#pragma once

#include <atomic>

namespace platform {

// A write beyond the file-size limit then fails with an error that the caller
// reports, instead of killing the process.
void IgnoreFileSizeSignal();

// The first interrupt or terminate signal sets flag, so that the program can
// stop between files; a second one ends the program at once.
void CatchInterrupts(std::atomic<bool>& flag);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

}  // namespace platform
