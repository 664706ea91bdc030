// Hands the launcher's failure reports to the window's services: the text
// library's report of a launch that failed at once, and the news of a program
// (the document opener) that ended with a failure status after it started.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "textlib/launch_reporter.h"
#include "ui/services.h"

namespace ui {

// Installed for as long as it lives; the reporter it replaced comes back after.
class LaunchReports : public textlib::LaunchReporter {
 public:
  explicit LaunchReports(Services& services);
  ~LaunchReports() override;
  LaunchReports(const LaunchReports&) = delete;
  LaunchReports& operator=(const LaunchReports&) = delete;

  void ErrorBeep() override;
  void ErrorBox(const std::string& text) override;

 private:
  Services& services_;
  textlib::LaunchReporter* previous_;
  // Receives, on the window's thread, the news from the thread that waited.
  std::unique_ptr<QObject> receiver_;
};

// The error box's text for a program that ended with a failure status.
QString ExitFailureText(const std::string& command_line, const std::string& program, int status);

}  // namespace ui
