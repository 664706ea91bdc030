// How many files the process may hold open, and so how many workers it can
// keep busy: each holds the pages it has in hand open, with their locks.
#pragma once

namespace platform {

// The files one worker may hold open at once: its pages in hand (and, in an
// undo, those it has looked at for its group), their locks, their temporary
// and kept files.
inline constexpr int kOpenFilesPerWorker = 128;

// Raises the limit on open files to the most the system allows this process
// (a shell's default of 1,024 cannot keep dozens of workers busy), then
// returns jobs, or fewer when the limit cannot hold that many workers: at
// least one.
int JobsTheOpenFilesAllow(int jobs);

}  // namespace platform
