// The launcher's failure reports, through the window's services like every
// other box: a launch that failed at once, and a program (the document
// opener) that ended with a failure status after it started.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/services.h"

namespace ui {

// Hears of programs that end with a failure status for as long as it lives.
class LaunchReports {
 public:
  explicit LaunchReports(Services& services);
  ~LaunchReports();
  LaunchReports(const LaunchReports&) = delete;
  LaunchReports& operator=(const LaunchReports&) = delete;

  // platform::RunCommand, a failure sounding the error beep and then showing
  // the error box with the command line and the failure code.
  bool RunCommand(bool ShowError, const std::string& CmdLine, std::uint16_t CmdShow);

 private:
  Services& services_;
  // Receives, on the window's thread, the news from the thread that waited.
  std::unique_ptr<QObject> receiver_;
};

// The failure report's text for a command line and a failure code: UTF-8
// around the command line's own bytes.
std::string LaunchFailureText(const std::string& command_line, int code);

// The error box's text for a program that ended with a failure status.
QString ExitFailureText(const std::string& command_line, const std::string& program, int status);

}  // namespace ui
