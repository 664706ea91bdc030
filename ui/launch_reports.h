// Hands the text library's launch-failure reports to the window's services.
#pragma once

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
};

}  // namespace ui
