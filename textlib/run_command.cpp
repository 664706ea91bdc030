/*
 * RunCommand hands a command line to the platform launcher and compares the code it returns with
 * kLaunched. When a launch fails and the caller wants it shown, the current reporter beeps and
 * then shows a text with the command line and the code. Standard error stands in while no reporter
 * is installed.
 */
#include <cstdio>

#include "platform/launcher.h"
#include "textlib/cnv2.h"
#include "textlib/launch_reporter.h"

namespace textlib {
namespace {

class StandardErrorReporter : public LaunchReporter {
 public:
  void ErrorBeep() override {}
  void ErrorBox(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }
};

StandardErrorReporter standard_error_reporter;
// Borrowed, not owned: nothing here deletes it, so a reporter must outlive its installation.
LaunchReporter* installed_reporter = nullptr;

LaunchReporter& CurrentReporter() {
  return installed_reporter != nullptr ? *installed_reporter : standard_error_reporter;
}

}  // namespace

LaunchReporter* SetLaunchReporter(LaunchReporter* reporter) {
  LaunchReporter* previous = installed_reporter;
  installed_reporter = reporter;
  return previous;
}

std::string LaunchFailureText(const std::string& command_line, int code) {
  // Keeps at most eight characters of the code, a minus sign included.
  return "ОШИБКА ЗАПУСКА : " + command_line + "  (КодОшибки=" + std::to_string(code).substr(0, 8) +
         ")";
}

}  // namespace textlib

bool RunCommand(bool ShowError, std::string CmdLine, std::uint16_t CmdShow) {
  static_cast<void>(CmdShow);  // the desktop decides how the program's window shows
  const int code = platform::Launch(CmdLine);
  if (code >= platform::kLaunched) return true;
  if (!ShowError) return false;
  textlib::LaunchReporter& reporter = textlib::CurrentReporter();
  reporter.ErrorBeep();
  reporter.ErrorBox(textlib::LaunchFailureText(CmdLine, code));
  return false;
}
