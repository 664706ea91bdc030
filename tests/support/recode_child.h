// tarvolin-recode run as a child process, with no shell between: the arguments
// reach it as they are, whatever bytes they hold.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

// Starts the program (a path) in folder; its standard output and error go to
// the files out and err (or are thrown away when empty). Returns the process id.
inline pid_t StartProgram(const std::string& program, const std::string& folder,
                          const std::vector<std::string>& args, const std::string& out = {},
                          const std::string& err = {}) {
  std::vector<std::string> strings = {program};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    ::dup2(::open(out.empty() ? "/dev/null" : out.c_str(), flags, 0644), 1);
    ::dup2(::open(err.empty() ? "/dev/null" : err.c_str(), flags, 0644), 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// tarvolin-recode, as StartProgram starts it. With rss_report, its peak
// resident size in KiB is written there.
inline pid_t StartRecode(const std::string& folder, const std::vector<std::string>& args,
                         const std::string& out = {}, const std::string& err = {},
                         const std::string& rss_report = {}) {
  std::vector<std::string> strings;
  if (!rss_report.empty()) strings = {rss_report, TEST_BIN_DIR "/tarvolin-recode"};
  strings.insert(strings.end(), args.begin(), args.end());
  return StartProgram(
      rss_report.empty() ? TEST_BIN_DIR "/tarvolin-recode" : TEST_BIN_DIR "/max_rss_run", folder,
      strings, out, err);
}

struct RecodeEnd {
  int status = -1000;  // the exit status, or minus the signal that ended it
  std::string out;
  std::string err;
};

// Waits for the child started by StartRecode.
inline RecodeEnd WaitRecode(pid_t pid) {
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid) return {};
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw), {}, {}};
}

// Waits for the child, whose output went to logs' files "out" and "err", and
// keeps what it printed.
inline RecodeEnd WaitPrinted(pid_t pid, const TempDir& logs) {
  RecodeEnd end = WaitRecode(pid);
  end.out = ReadFile(logs / "out");
  end.err = ReadFile(logs / "err");
  return end;
}

// Runs the program to its end and keeps what it printed.
inline RecodeEnd RunRecode(const std::string& folder, const std::vector<std::string>& args,
                           const std::string& rss_report = {}) {
  TempDir logs;
  return WaitPrinted(StartRecode(folder, args, logs / "out", logs / "err", rss_report), logs);
}

// The same for another program (a path).
inline RecodeEnd RunProgram(const std::string& program, const std::string& folder,
                            const std::vector<std::string>& args) {
  TempDir logs;
  return WaitPrinted(StartProgram(program, folder, args, logs / "out", logs / "err"), logs);
}

}  // namespace testing_support
