// Drives the window offscreen as a user would: Файл → Открыть picks the first
// page of a folder in the real Open dialog, OK adds the folder's other pages,
// then the batch runs over them. Prints how long the batch took. The dialog
// is the one that once went on watching the folder and slowed every later
// page, so it must be in the measurement.
//
// With --site it first prints, one "name value" a line, what a user of a big
// folder waits for: the list filled after the folder question is answered,
// clicks on entries (each shown by the auto-open option) while the marks are
// still being read, and the marks all read; then the batch's time. With
// --marks it leaves out the clicks, so that the marks' own time shows. With
// --undo it prints the batch's time and then takes the run back with
// Файл → "Отменить последнее перекодирование" and prints that time too.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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
  bool Confirm(const QString&) override {
    answered.start();
    return true;
  }
  // Started when the folder question is answered.
  QElapsedTimer answered;
  ui::Answer Ask(const ui::Question& question) override {
    last_question = question;
    asked.start();
    return {true, !question.offer.isEmpty()};
  }
  ui::Question last_question;
  // Started when the batch's question is answered.
  QElapsedTimer asked;
  void Error(const QString& text) override { last_box = text; }
  void Plain(const QString& text, const QString& = {}, const QString& informative = {}) override {
    last_box = text;
    last_facts = informative;
  }
  QString last_facts;
  void ErrorReport(const QString& text, const QString& = {}) override { last_box = text; }
  bool YesNo(const QString&) override { return false; }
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

// Clicks entries at random, each scrolled into view first, while the marks are
// being read, and prints the time from each click to its page in the viewer.
void ClickWhileMarking(TForm1& form) {
  ui::FileListBox& list = *form.ListBox1;
  QRandomGenerator random(1998);
  std::vector<double> latencies;
  while (!form.MarksRead() && latencies.size() < 200) {
    const int row = static_cast<int>(random.bounded(list.count()));
    list.scrollTo(list.model()->index(row, 0), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
    if (form.MarksRead()) break;
    const QPointF at = list.RowRect(row).center();
    const QPointF global = list.viewport()->mapToGlobal(at);
    const QString shown = QString::fromStdString(list.PathAt(row));
    QElapsedTimer clicked;
    clicked.start();
    // Queued behind whatever the window has to do, as a real click would be.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QApplication::postEvent(
          list.viewport(),
          new QMouseEvent(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier));
    }
    while (form.GroupBox1->title() != shown) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      if (clicked.elapsed() > 10000) {
        std::fprintf(stderr, "row %d was not shown\n", row);
        std::exit(1);
      }
    }
    latencies.push_back(static_cast<double>(clicked.nsecsElapsed()) / 1e6);
    // A user reads a little before the next click.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 50) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("clicks %zu\n", latencies.size());
  if (!latencies.empty()) {
    std::printf("click_median_ms %.1f\nclick_worst_ms %.1f\n", latencies[latencies.size() / 2],
                latencies.back());
  }
}
}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  const std::string mode = argc == 4 ? argv[3] : "";
  const bool site = mode == "--site" || mode == "--marks";
  const bool undo = mode == "--undo";
  const auto target = argc == 3 || site || undo ? cli::ParseEncoding(argv[2]) : std::nullopt;
  if (!target) {
    std::fprintf(stderr,
                 "usage: window_batch_driver FOLDER windows-1251|koi8-r|utf-8 "
                 "[--site|--marks|--undo]\n");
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
  const double list_seconds = static_cast<double>(services.answered.nsecsElapsed()) / 1e9;
  QElapsedTimer marking;
  marking.start();
  const int listed = form.findChild<ui::FileListBox*>("ListBox1")->count();
  if (listed != static_cast<int>(pages.size()) + 1) {
    std::fprintf(stderr, "the Open command listed %d entries for %zu pages: %s\n", listed,
                 pages.size(), services.last_box.toUtf8().constData());
    return 1;
  }
  form.SetRG1Index(static_cast<int>(*target));
  QApplication::processEvents();
  if (site) {
    std::printf("list_filled_s %.3f\n", list_seconds);
    if (mode == "--site") ClickWhileMarking(form);
    while (!form.MarksRead()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    std::printf("marks_s %.3f\n", static_cast<double>(marking.nsecsElapsed()) / 1e9);
  }

  QElapsedTimer timer;
  timer.start();
  form.findChild<QAction*>("N6")->trigger();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf(site || undo ? "batch_s %.3f\n" : "%.3f\n", seconds);
  if (undo) {
    std::printf("after_question_s %.3f\n",
                static_cast<double>(services.asked.nsecsElapsed()) / 1e9);
  }
  const bool done = services.last_box.startsWith(QStringLiteral("Готово"));
  if (!done) std::fprintf(stderr, "%s\n", services.last_box.toUtf8().constData());
  if (!done || !undo) return done ? 0 : 1;
  std::printf("facts %s\n",
              services.last_facts.replace(u'\n', QStringLiteral("; ")).toUtf8().constData());
  timer.start();
  form.findChild<QAction*>("UndoLast")->trigger();
  std::printf("undo_s %.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e9);
  std::printf("undo_box %s\n", services.last_box.toUtf8().constData());
  return services.last_box.startsWith(QStringLiteral("Готово")) ? 0 : 1;
}
