// Drives the window's batch offscreen over the pages under a folder, answering
// its boxes as a user would, and prints how long the run took.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/gather_files.h"
#include "ui/cnv1.h"
#include "ui/services.h"
#include "ui/win1251_codec.h"

namespace {

// Says OK to the confirmation and keeps the text of the final box.
class ScriptedServices : public ui::Services {
 public:
  QString last_box;
  void Information(const QString& text) override { last_box = text; }
  bool Confirm(const QString&) override { return true; }
  void Error(const QString& text) override { last_box = text; }
  void Plain(const QString& text, const QString& = {}) override { last_box = text; }
  void ErrorReport(const QString& text) override { last_box = text; }
  int Exec(QDialog&) override { return 0; }
  void Beep() override {}
  void ErrorBeep() override {}
};

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const auto target = argc == 3 ? cli::ParseEncoding(argv[2]) : std::nullopt;
  if (!target) {
    std::fprintf(stderr, "usage: window_batch_driver FOLDER windows-1251|koi8-r\n");
    return 2;
  }
  // The same files in the same order as tarvolin-recode --recursive takes them.
  const std::vector<std::string> files = cli::GatherFiles({argv[1]}, {"HTM", "HTML"}, true);

  QTemporaryDir state;
  ScriptedServices services;
  TForm1 form(services, state.path().toStdString() + "/");
  form.show();
  auto* list = form.findChild<QListWidget*>("ListBox1");
  for (const std::string& path : files) {
    auto* item = new QListWidgetItem(ui::DisplayPath(path));
    item->setData(Qt::UserRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    list->addItem(item);
  }
  form.findChild<QCheckBox*>("CheckBox3")->setChecked(false);
  form.SetRG1Index(*target);
  QApplication::processEvents();

  QElapsedTimer timer;
  timer.start();
  form.findChild<QAction*>("N6")->trigger();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf("%.3f\n", seconds);
  const bool done = services.last_box.startsWith(QStringLiteral("Готово"));
  if (!done) std::fprintf(stderr, "%s\n", services.last_box.toUtf8().constData());
  return done ? 0 : 1;
}
