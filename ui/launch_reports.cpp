#include "ui/launch_reports.h"

#include "ui/win1251_codec.h"

namespace ui {

LaunchReports::LaunchReports(Services& services)
    : services_(services), previous_(textlib::SetLaunchReporter(this)) {}

LaunchReports::~LaunchReports() {
  textlib::SetLaunchReporter(previous_);
}

void LaunchReports::ErrorBeep() {
  services_.ErrorBeep();
}

void LaunchReports::ErrorBox(const std::string& text) {
  services_.Error(DisplayPath(text));
}

}  // namespace ui
