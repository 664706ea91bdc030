#include "platform/open_files.h"

#include <sys/resource.h>

#include <algorithm>

namespace platform {

int JobsTheOpenFilesAllow(int jobs) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return jobs;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return jobs;
  // Kept for what is open besides the workers: the journal, the output.
  constexpr rlim_t kReserve = 64;
  const rlim_t room = limit.rlim_cur > kReserve ? limit.rlim_cur - kReserve : 0;
  const rlim_t workers = std::max<rlim_t>(1, room / kOpenFilesPerWorker);
  return static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(std::max(jobs, 1)), workers));
}

}  // namespace platform
