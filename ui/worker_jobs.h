// How many files the window works on at once.
#pragma once

namespace ui {

// The default number of workers, as many as the limit on open files holds;
// the first call raises that limit as far as the system allows.
int WorkerJobs();

}  // namespace ui
