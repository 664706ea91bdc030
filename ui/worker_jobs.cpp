/*
 * Computes the worker count once, then reuses it.
 */
#include "ui/worker_jobs.h"

#include "convert/batch_runner.h"
#include "platform/open_files.h"

namespace ui {

int WorkerJobs() {
  // Concurrent first calls wait here.
  static const int jobs = platform::JobsTheOpenFilesAllow(convert::DefaultJobs());
  return jobs;
}

}  // namespace ui
