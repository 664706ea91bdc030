// Taking the last batch back: its pages get their old bytes and names, and the
// list follows them.
#include <QListWidget>

#include "convert/journal/undo_run.h"
#include "platform/journal_files.h"
#include "platform/state_folder.h"
#include "ui/cnv1.h"
#include "ui/encoding_marks.h"
#include "ui/report_list.h"
#include "ui/win1251_codec.h"

void TForm1::UndoLastClick() {
  const std::string root = platform::UserUndoFolder();
  const std::vector<std::string> ids = convert::JournalRunIds(root);
  const std::optional<convert::JournalRun> run =
      ids.empty() ? std::nullopt : convert::ReadJournalRun(root, ids.back());
  if (!run) {
    services_.Information(QStringLiteral("Нет перекодирования, которое можно отменить"));
    return;
  }
  services_.Beep();
  const QString question = QStringLiteral("Отменить перекодирование от %1 (файлов: %2) ?")
                               .arg(QString::fromStdString(platform::LocalTimeText(run->started)))
                               .arg(run->entries.size());
  if (!services_.Confirm(question)) return;

  int restored = 0;
  QStringList kept;
  const bool all_back = convert::UndoJournalRun(
      root, *run, [&](const convert::JournalEntry& entry, const convert::UndoReport& report) {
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
      });
  marks_->ForgetAll();
  ShowSelectedEntry();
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
