// Drives the window offscreen to measure what a long list costs it, one "name
// value" a line:
//   empty STATE           the window on an empty state folder, its marks read;
//   start STATE FOLDER    the window started with a folder (as `tarvolin FOLDER`
//                         lists it), then closed, which saves the list;
//   restore STATE         the window restoring the list a close saved.
// Each prints the time to list (or to create the window, restoring), the time
// until every entry's marks are read, and the resident and peak sizes then
// (VmRSS, VmHWM, in KiB); start also the time the close took.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "ui/cnv1.h"
#include "ui/services.h"

namespace {

// Answers every box as a user who wants the list: OK, and no to joining
// another list (the state folder is fresh anyway).
class AgreeingServices : public ui::Services {
 public:
  void Information(const QString& text) override { Tell(text); }
  bool Confirm(const QString&) override { return true; }
  bool YesNo(const QString&) override { return false; }
  ui::Answer Ask(const ui::Question&) override { return {true, false}; }
  void Error(const QString& text) override { Tell(text); }
  void Plain(const QString& text, const QString&, const QString&) override { Tell(text); }
  void ErrorReport(const QString& text, const QString&) override { Tell(text); }
  int Exec(QDialog&) override { return QDialog::Rejected; }
  void Beep() override {}
  void ErrorBeep() override {}

 private:
  static void Tell(const QString& text) {
    std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
  }
};

long StatusKib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

double Seconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Lets the window finish what it does of its own: the marks, then the paints.
void Settle(TForm1& form) {
  QElapsedTimer marking;
  marking.start();
  while (!form.MarksRead()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  std::printf("marks_s %.3f\n", Seconds(marking));
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  std::printf("entries %d\nrss_kib %ld\nhwm_kib %ld\n", form.ListBox1->count(), StatusKib("VmRSS"),
              StatusKib("VmHWM"));
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  const std::string mode = argc >= 3 ? argv[1] : "";
  if (!((mode == "empty" || mode == "restore") && argc == 3) && !(mode == "start" && argc == 4)) {
    std::fprintf(stderr, "usage: window_list_driver empty|restore STATE | start STATE FOLDER\n");
    return 2;
  }
  std::string state = argv[2];
  if (!state.ends_with('/')) state += '/';
  AgreeingServices services;
  QElapsedTimer timer;
  timer.start();
  auto form = std::make_unique<TForm1>(services, state);
  form->show();
  if (mode == "restore") std::printf("restore_s %.3f\n", Seconds(timer));
  std::printf("listed_rss_kib %ld\n", StatusKib("VmRSS"));
  if (mode == "start") {
    timer.start();
    form->ListNamedFiles({argv[3]});
    std::printf("list_s %.3f\n", Seconds(timer));
    std::printf("listed_rss_kib %ld\n", StatusKib("VmRSS"));
  }
  Settle(*form);
  if (mode == "start") {
    timer.start();
    form->close();
    std::printf("save_s %.3f\n", Seconds(timer));
  }
  return 0;
}
