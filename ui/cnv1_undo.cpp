// Taking a batch back: its pages get their old bytes and names, and the list
// follows them. The menu item takes this window's own last run.
#include <QListWidget>
#include <algorithm>

#include "convert/journal/undo_run.h"
#include "convert/run_setup.h"
#include "platform/journal_files.h"
#include "ui/cnv1.h"
#include "ui/encoding_marks.h"
#include "ui/report_list.h"
#include "ui/win1251_codec.h"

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

  int restored = 0;
  QStringList kept;
  convert::UndoLeft left;
  const bool all_back = convert::UndoJournalRun(
      *open,
      [&](const convert::JournalEntry& entry, const convert::UndoReport& report) {
        switch (report.outcome) {
          case convert::UndoOutcome::kRestored:
            ++restored;
            RenameEntries(entry.new_path, entry.old_path);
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
      left);
  for (const std::string& problem : left.problems) kept << QString::fromStdString(problem);
  marks_->ForgetAll();
  ShowEntryEncoding();
  const QString done = QStringLiteral("Восстановлено файлов: %1").arg(restored);
  if (all_back) {
    services_.Beep();
    services_.Plain(QStringLiteral("Готово !!! ") + done);
  } else {
    const ui::ListedReport report =
        ui::WithListedFiles(done + QStringLiteral(". Не восстановлены:"), kept);
    services_.Plain(report.text, report.details);
  }
}

void TForm1::RenameEntries(const std::string& from, const std::string& to) {
  for (int row = 0; row < ListBox1->count(); ++row) {
    if (EntryPath(row) == from) RenameEntry(row, to);
  }
}
