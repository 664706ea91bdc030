// A stand-in for a program the launcher starts (xdg-open unless named): a
// script that records its process id and its arguments, in a folder of its own
// that comes first on PATH for as long as the object lives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

class StandInProgram {
 public:
  struct Run {
    long pid = 0;
    std::vector<std::string> args;
  };

  explicit StandInProgram(const std::string& name = "xdg-open");
  ~StandInProgram();
  StandInProgram(const StandInProgram&) = delete;
  StandInProgram& operator=(const StandInProgram&) = delete;

  // The folder that holds the script.
  const std::string& folder() const { return dir_.path(); }
  // The PATH in force before the stand-in was put in front.
  const std::string& original_path() const { return original_path_; }
  // While held, the stand-in keeps running after it recorded, as a browser
  // does, until it is killed.
  void Hold(bool hold);
  // From now on the stand-in ends with this exit status after it recorded, as
  // an opener that finds no program for the document does.
  void ExitWith(int status);
  // The next run's record, once the stand-in has written it (waiting up to ten
  // seconds); nothing when it did not run. The record is consumed.
  std::optional<Run> WaitForRun();
  // True when a run's record is waiting now.
  bool HasRun() const;

 private:
  TempDir dir_;
  std::string original_path_;
};

// Waits up to ten seconds for the process to be gone, reaped and all (a zombie
// still counts as there); true when it went.
bool WaitUntilGone(long pid);

}  // namespace testing_support
