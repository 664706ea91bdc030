// tarvolin-recode's filter run on a page, its standard streams in files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/filter_run.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

struct Filtered {
  int status;
  std::string out;
  std::string err;
};

// Runs the filter with args (ending in "-") on page, through files in dir.
inline Filtered RunFilterOn(const TempDir& dir, const std::string& page,
                            const std::vector<std::string>& args) {
  WriteFile(dir / "in", page);
  const cli::CommandLine command = cli::ParseCommandLine(args);
  EXPECT_EQ(command.action, cli::CommandLine::kRun) << command.error;
  const int in = ::open((dir / "in").c_str(), O_RDONLY);
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::ostringstream err;
  const int status = cli::RunFilter(command.options, in, out, err);
  ::close(in);
  ::close(out);
  return {status, ReadFile(dir / "out"), err.str()};
}

// The same with the page coming through a pipe, as from another program: its
// length is not known before its end.
inline Filtered RunFilterThroughPipe(const TempDir& dir, const std::string& page,
                                     const std::vector<std::string>& args) {
  const cli::CommandLine command = cli::ParseCommandLine(args);
  EXPECT_EQ(command.action, cli::CommandLine::kRun) << command.error;
  // A filter that stops reading early leaves the writer an error, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&page, write_end = ends[1]] {
    for (std::string_view left = page; !left.empty();) {
      const ssize_t n = ::write(write_end, left.data(), left.size());
      if (n <= 0) break;  // the filter stopped reading
      left.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(write_end);
  });
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::ostringstream err;
  const int status = cli::RunFilter(command.options, ends[0], out, err);
  ::close(ends[0]);  // a writer still writing then stops
  writer.join();
  ::close(out);
  return {status, ReadFile(dir / "out"), err.str()};
}

}  // namespace testing_support
