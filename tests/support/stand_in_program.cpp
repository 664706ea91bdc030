/*
 * Puts a shell script first on PATH and talks with it through files in one temporary folder. The
 * script writes its record to run, then looks for hold and status, which the test creates
 * beforehand to steer it. WaitForRun polls for run, deletes it and parses it, so a record is
 * handed out once. PATH belongs to the whole process, so objects that overlap must be destroyed in
 * reverse order of creation.
 */
#include "tests/support/stand_in_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace testing_support {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(10);

template <typename Done>
bool WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // The condition is tried before the clock, so it runs at least once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

}  // namespace

StandInProgram::StandInProgram(const std::string& name) {
  const char* path = ::getenv("PATH");
  original_path_ = path != nullptr ? path : "";
  // The record is written whole under another name and then renamed, so that
  // a reader never sees half of it. The arguments end in NUL bytes: any byte
  // but NUL may stand in one.
  const std::string& d = dir_.path();
  // exec keeps the process id, so the recorded $$ is also that of the sleep a held script turns
  // into.
  const std::string script =
      "#!/bin/sh\n"
      "{ echo $$; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" +
      d + "run.part'\n" + "mv '" + d + "run.part' '" + d + "run'\n" + "if [ -e '" + d +
      "hold' ]; then exec sleep 300 >/dev/null 2>&1; fi\n" + "if [ -e '" + d +
      "status' ]; then exit \"$(cat '" + d + "status')\"; fi\n";
  WriteFile(d + name, script);
  ::chmod((d + name).c_str(), 0755);
  ::setenv("PATH", (d + ":" + original_path_).c_str(), 1);
}

StandInProgram::~StandInProgram() {
  ::setenv("PATH", original_path_.c_str(), 1);
}

void StandInProgram::Hold(bool hold) {
  if (hold) {
    WriteFile(dir_ / "hold", "");
  } else {
    ::unlink((dir_ / "hold").c_str());
  }
}

void StandInProgram::ExitWith(int status) {
  WriteFile(dir_ / "status", std::to_string(status));
}

bool StandInProgram::HasRun() const {
  return ::access((dir_ / "run").c_str(), F_OK) == 0;
}

std::optional<StandInProgram::Run> StandInProgram::WaitForRun() {
  if (!WaitFor([this] { return HasRun(); })) return std::nullopt;
  const std::string record = ReadFile(dir_ / "run");
  ::unlink((dir_ / "run").c_str());
  Run run;
  const auto line_end = record.find('\n');
  run.pid = std::stol(record.substr(0, line_end));
  // After the pid line, "a\0\0" gives two arguments, "a" and an empty one.
  for (std::size_t at = line_end + 1; at < record.size();) {
    const auto end = record.find('\0', at);
    run.args.push_back(record.substr(at, end - at));
    at = end + 1;
  }
  return run;
}

bool WaitUntilGone(long pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  return WaitFor([&] { return ::access(proc.c_str(), F_OK) != 0; });
}

}  // namespace testing_support
