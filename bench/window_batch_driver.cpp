// Drives the window offscreen as a user would: Файл → Открыть picks the first
// page of a folder in the real Open dialog, OK adds the folder's other pages,
// then the batch runs over them. Prints how long the batch took. The dialog
// is the one that once went on watching the folder and slowed every later
// page, so it must be in the measurement.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "convert/page_extensions.h"
#include "ui/chosen_path.h"
#include "ui/cnv1.h"
#include "ui/services.h"

namespace {

// Says OK to every question, picks the page in the live Open dialog once it
// has listed the folder, and keeps the text of the last box.
class ScriptedServices : public ui::Services {
 public:
  ScriptedServices(std::string page, int page_count)
      : page_(std::move(page)), page_count_(page_count) {}
  QString last_box;
  void Information(const QString& text) override { last_box = text; }
  bool Confirm(const QString&) override { return true; }
  ui::Answer Ask(const ui::Question& question) override {
    last_question = question;
    return {true, !question.offer.isEmpty()};
  }
  ui::Question last_question;
  void Error(const QString& text) override { last_box = text; }
  void Plain(const QString& text, const QString& = {}) override { last_box = text; }
  void ErrorReport(const QString& text) override { last_box = text; }
  int Exec(QDialog& dialog) override {
    auto& open = static_cast<QFileDialog&>(dialog);
    const QString page = ui::DialogText(page_);
    const QString folder = QFileInfo(page).path();
    open.setDirectory(folder);
    auto* model = open.findChild<QFileSystemModel*>();
    auto* listed = new QTimer(&open);
    // Once the dialog lists the whole folder, the page's name is typed in.
    QObject::connect(listed, &QTimer::timeout, &open, [=, this, &dialog, &open] {
      if (model->rowCount(model->index(folder)) < page_count_) return;
      open.findChild<QLineEdit*>("fileNameEdit")->setText(QFileInfo(page).fileName());
      if (open.selectedFiles() != QStringList{page}) return;
      listed->stop();
      dialog.done(QDialog::Accepted);
    });
    listed->start(10);
    return dialog.exec();
  }
  void Beep() override {}
  void ErrorBeep() override {}

 private:
  std::string page_;
  int page_count_;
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
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  const std::vector<std::string> pages =
      convert::ListFilesByExtension(folder, convert::DefaultExtensions());
  if (pages.empty()) {
    std::fprintf(stderr, "no pages in %s\n", folder.c_str());
    return 2;
  }

  QTemporaryDir state;
  ScriptedServices services(pages.front(), static_cast<int>(pages.size()));
  TForm1 form(services, state.path().toStdString() + "/");
  form.show();
  form.findChild<QCheckBox*>("CheckBox3")->setChecked(false);
  form.findChild<QAction*>("N2")->trigger();
  const int listed = form.findChild<QListWidget*>("ListBox1")->count();
  if (listed != static_cast<int>(pages.size()) + 1) {
    std::fprintf(stderr, "the Open command listed %d entries for %zu pages: %s\n", listed,
                 pages.size(), services.last_box.toUtf8().constData());
    return 1;
  }
  form.SetRG1Index(static_cast<int>(*target));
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
