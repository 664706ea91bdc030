// Many workers under a small limit on open files (a shell's ulimit -n): each
// worker holds the pages it has in hand open, with their locks, so the
// program raises its own limit as far as the system lets it and keeps no more
// workers than that limit holds. In a child process, whose limits go with it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/open_files.h"

namespace {

struct Limited {
  bool set = false;  // the child could take the limits asked
  int jobs = 0;
  rlim_t soft = 0;
};

Limited JobsUnder(rlim_t soft, rlim_t hard, int jobs) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    Limited told;
    const rlimit limit{soft, hard};
    told.set = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    if (told.set) {
      told.jobs = platform::JobsTheOpenFilesAllow(jobs);
      rlimit now{};
      ::getrlimit(RLIMIT_NOFILE, &now);
      told.soft = now.rlim_cur;
    }
    const bool written = ::write(ends[1], &told, sizeof told) == sizeof told;
    ::_exit(written ? 0 : 1);
  }
  ::close(ends[1]);
  Limited told;
  const bool read = ::read(ends[0], &told, sizeof told) == sizeof told;
  ::close(ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return read ? told : Limited{};
}

TEST(OpenFileLimit, TheSoftLimitIsRaisedAndNoMoreWorkersKeptThanTheHardOneHolds) {
  const int per = platform::kOpenFilesPerWorker;
  struct Case {
    rlim_t soft, hard;
    int jobs;
    int workers;
    rlim_t soft_after;
  };
  const std::vector<Case> cases = {
      {1024, 64 + 40 * per, 64, 40, 64 + 40 * per},  // a shell's soft limit, raised
      {1024, 1024, 64, (1024 - 64) / per, 1024},     // a hard limit of 1,024
      {1024, 1024, 4, 4, 1024},                      // the default workers fit
      {100, 100, 64, 1, 100},                        // one worker at the least
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("soft " + std::to_string(c.soft) + ", hard " + std::to_string(c.hard) + ", " +
                 std::to_string(c.jobs) + " jobs");
    const Limited told = JobsUnder(c.soft, c.hard, c.jobs);
    ASSERT_TRUE(told.set) << "the child could not take these limits";
    EXPECT_EQ(told.jobs, c.workers);
    EXPECT_EQ(told.soft, c.soft_after);
  }
}

}  // namespace
