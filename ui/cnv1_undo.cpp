// Taking a batch back: its pages get their old bytes and names, and the list
// follows them. The menu item takes this window's own last run; the chooser
// lists every run of the journal, whichever program made it.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <unordered_map>

#include "convert/batch_runner.h"
#include "convert/journal/undo_run.h"
#include "convert/run_setup.h"
#include "platform/journal_files.h"
#include "ui/cnv1.h"
#include "ui/encoding_marks.h"
#include "ui/report_list.h"
#include "ui/win1251_codec.h"
#include "ui/worker_jobs.h"

namespace {

// How often, at most, the progress is drawn and the window repainted.
constexpr qint64 kProgressIntervalMs = 100;

// The folder is filled in last: chained arg() calls scan the text filled in so far, so a "%1"
// inside a folder name would be taken for a marker if another value followed it.
QString RunText(const convert::JournalRun& run) {
  return QStringLiteral("%1  (файлов: %2)  %3")
      .arg(QString::fromStdString(platform::LocalTimeText(run.started)))
      .arg(run.entries.size())
      .arg(ui::DisplayPath(convert::CommonFolder(run)));
}

// Room on a title bar beside its caption: the icon and the window's buttons.
constexpr int kTitleBarRoom = 160;

// The dialog as wide as its caption and its longest run, within the screen.
void FitToContent(QDialog& dialog, QListWidget& runs) {
  const int list = runs.sizeHintForColumn(0) + 2 * runs.frameWidth() +
                   runs.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  const int caption = dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + kTitleBarRoom;
  const QScreen* screen = dialog.screen();
  const int most = screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : 1600;
  runs.setMinimumWidth(std::min(list, most));
  dialog.setMinimumWidth(std::min(std::max(caption, list), most));
  dialog.adjustSize();
}

}  // namespace

// Lets the journal settle its unfinished runs and gathers one line per page it handles. Nothing is
// shown until the settling has ended, and nothing at all when no page needed it. A missing or
// unusable journal folder ends this silently, while UndoRun() reports the same problem as an
// error, since there the user asked for something.
void TForm1::SettleJournalAndReport() {
  const std::string root = convert::JournalRoot();
  if (root.empty() || !convert::JournalRootProblem(root).empty()) return;
  QStringList lines;
  try {
    convert::SettleJournal(root, [&](const std::string&, const convert::JournalEntry& entry,
                                     const convert::UndoReport& report) {
      // Not replaced counts as back too, so its line carries no error text.
      const bool back = report.outcome == convert::UndoOutcome::kRestored ||
                        report.outcome == convert::UndoOutcome::kNotReplaced;
      lines << ui::DisplayPath(entry.old_path) + (back ? QStringLiteral(": восстановлен из журнала")
                                                       : QStringLiteral(": не восстановлен, ") +
                                                             QString::fromStdString(report.error));
    });
  } catch (const std::exception&) {
    return;  // tried again at the next start or run
  }
  if (lines.isEmpty()) return;
  const ui::ListedReport report = ui::WithListedFiles(
      QStringLiteral("Перекодирование было прервано; файлы, которые оно не дописало:"), lines);
  services_.Plain(report.text, report.details);
}

// Walks own_runs_ from its newest end and takes the first id the journal also holds. With own runs
// A, B, C and a journal holding A, B, D, it picks B: C is gone from the journal and D is not this
// window's. Nothing here takes an id out of own_runs_, so the journal's list alone decides what
// can still be undone.
void TForm1::UndoLastClick() {
  const std::string root = convert::JournalRoot();
  // The newest of this window's runs that the journal still holds.
  std::string id;
  const std::vector<std::string> ids = convert::JournalRunIds(root);
  for (auto own = own_runs_.rbegin(); own != own_runs_.rend() && id.empty(); ++own) {
    if (std::find(ids.begin(), ids.end(), *own) != ids.end()) id = *own;
  }
  if (id.empty()) {
    services_.Information(QStringLiteral("Нет перекодирования, которое можно отменить"));
    return;
  }
  UndoRun(id);
}

void TForm1::UndoChooseClick() {
  const std::string root = convert::JournalRoot();
  std::vector<std::string> ids = convert::JournalRunIds(root);
  std::reverse(ids.begin(), ids.end());
  QDialog dialog(this);
  dialog.setObjectName("UndoRuns");
  dialog.setWindowTitle(QStringLiteral("Журнал перекодирований"));
  auto* runs = new QListWidget(&dialog);
  runs->setObjectName("UndoRunList");
  std::vector<std::string> listed;
  for (const std::string& id : ids) {
    if (const std::optional<convert::JournalRun> run = convert::ReadJournalRun(root, id)) {
      runs->addItem(RunText(*run));
      listed.push_back(id);
    }
  }
  if (listed.empty()) {
    services_.Information(QStringLiteral("Нет перекодирования, которое можно отменить"));
    return;
  }
  runs->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(runs, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(runs);
  layout->addWidget(buttons);
  FitToContent(dialog, *runs);
  if (services_.Exec(dialog) != QDialog::Accepted || runs->currentRow() < 0) return;
  UndoRun(listed[static_cast<std::size_t>(runs->currentRow())]);
}

void TForm1::UndoRun(const std::string& id) {
  const std::string root = convert::JournalRoot();
  if (const std::string problem = convert::JournalRootProblem(root); !problem.empty()) {
    services_.Error(QString::fromStdString(problem));
    return;
  }
  std::string why;
  std::optional<convert::OpenRun> open = convert::OpenJournalRun(root, id, why);
  if (!open) {
    services_.Error(QString::fromStdString(why));
    return;
  }
  const convert::JournalRun& run = open->run;
  services_.Beep();
  const QString question =
      QStringLiteral("Отменить перекодирование в папке %1 от %2 (файлов: %3) ?")
          .arg(ui::DisplayPath(convert::CommonFolder(run)))
          .arg(QString::fromStdString(platform::LocalTimeText(run.started)))
          .arg(run.entries.size());
  if (!services_.Confirm(question)) return;

  QProgressDialog progress(QStringLiteral("Отмена перекодирования..."), QStringLiteral("Отмена"), 0,
                           static_cast<int>(run.entries.size()), this);
  progress.setObjectName("UndoProgress");
  progress.setWindowTitle(ui::kAppTitle);
  progress.setMinimumWidth(progress.fontMetrics().horizontalAdvance(ui::kAppTitle) + kTitleBarRoom);
  progress.setWindowModality(Qt::WindowModal);
  // Shown at once: while it is up, the window takes no other command.
  progress.setMinimumDuration(0);
  QElapsedTimer since_drawn;
  int handled = 0;
  bool cancelled = false;
  const auto keep_going = [&] {
    if (!since_drawn.isValid() || since_drawn.elapsed() >= kProgressIntervalMs) {
      progress.setValue(handled);
      QApplication::processEvents();
      since_drawn.start();
    }
    cancelled = progress.wasCanceled();
    return !cancelled;
  };

  // The pages change under the undo: no page is read for the marks until it
  // is over, when every page is read again. An exception (a manifest that
  // cannot be written) unpauses them all the same.
  marks_->SetPaused(true);
  auto mark_again = qScopeGuard([this] {
    marks_->ForgetAll();
    marks_->SetPaused(false);
  });
  int restored = 0;
  QStringList kept;
  convert::UndoLeft left;
  // The rows naming each path, found once: a page's old name goes back to
  // every entry naming it without a pass over the list per page.
  std::unordered_map<std::string, std::vector<int>> rows_of;
  for (int row = 0; row < ListBox1->count(); ++row) rows_of[EntryPath(row)].push_back(row);
  const bool all_back = convert::UndoJournalRun(
      *open,
      [&](const convert::JournalEntry& entry, const convert::UndoReport& report) {
        ++handled;
        switch (report.outcome) {
          case convert::UndoOutcome::kRestored:
            ++restored;
            if (entry.new_path == entry.old_path) break;
            if (const auto rows = rows_of.find(entry.new_path); rows != rows_of.end()) {
              for (const int row : rows->second) RenameEntry(row, entry.old_path);
            }
            break;
          case convert::UndoOutcome::kNotReplaced:
            break;
          case convert::UndoOutcome::kChanged:
            kept << ui::DisplayPath(entry.new_path) +
                        QStringLiteral(": изменён после перекодирования, оставлен как есть");
            break;
          case convert::UndoOutcome::kFailed:
            kept << ui::DisplayPath(entry.new_path) + QStringLiteral(": ") +
                        QString::fromStdString(report.error);
            break;
        }
      },
      left, keep_going, ui::WorkerJobs());
  progress.reset();
  for (const std::string& problem : left.problems) kept << QString::fromStdString(problem);
  for (const std::string& error : left.errors) kept << QString::fromStdString(error);
  // The pages changed under the viewer and the list's marks: read them again.
  mark_again.dismiss();
  marks_->ForgetAll();
  marks_->SetPaused(false);
  ShowSelectedEntry();
  const QString done = QStringLiteral("Восстановлено файлов: %1").arg(restored);
  if (all_back) {
    services_.Beep();
    services_.Plain(QStringLiteral("Готово !!! ") + done);
  } else if (cancelled && kept.isEmpty()) {
    services_.Plain(done + QStringLiteral(". Отмена прервана; остальное можно отменить позже."));
  } else {
    const ui::ListedReport report =
        ui::WithListedFiles(done + QStringLiteral(". Не восстановлены:"), kept);
    services_.Plain(report.text, report.details);
  }
}
