// How RunCommand reports a failed launch to the user. The text library knows no
// window; the window installs a reporter that sounds its error beep and shows
// its error box.
#pragma once

#include <string>

namespace textlib {

class LaunchReporter {
 public:
  virtual ~LaunchReporter() = default;
  // The system's error sound.
  virtual void ErrorBeep() = 0;
  // The modal error box ("Error", stop icon, OK) with text, which is UTF-8
  // around the command line's own bytes; returns once the box is closed.
  virtual void ErrorBox(const std::string& text) = 0;
};

// Installs reporter and returns the one it replaces. With none installed,
// reports go to standard error.
LaunchReporter* SetLaunchReporter(LaunchReporter* reporter);

// The failure report's text for a command line and a failure code.
std::string LaunchFailureText(const std::string& command_line, int code);

}  // namespace textlib
