// The file list: the Open command, the folder scan and the remove command.
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

#include "platform/file_io.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"
#include "textlib/cnv2.h"
#include "ui/chosen_path.h"
#include "ui/cnv1.h"
#include "ui/name_case.h"
#include "ui/win1251_codec.h"

namespace {

// The lines of a text box as UTF-8, the encoding of the names they match.
std::vector<std::string> LinesOf(const QPlainTextEdit& box) {
  std::vector<std::string> lines;
  const QString text = box.document()->toRawText();
  for (const QStringView line :
       QStringView(text).tokenize(QChar(QChar::ParagraphSeparator), Qt::KeepEmptyParts)) {
    for (const QStringView part : line.tokenize(QChar(QChar::LineSeparator))) {
      const QByteArray utf8 = part.toUtf8();
      lines.emplace_back(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
  }
  return lines;
}

}  // namespace

void TForm1::N2Click() {
  if (!MainFileName.empty()) OD1->selectFile(ui::DisplayPath(MainFileName));
  if (services_.Exec(*OD1) != QDialog::Accepted) return;
  const QStringList chosen = OD1->selectedFiles();
  if (chosen.isEmpty()) return;
  MainFileName = ui::ChosenPath(chosen.front());
  MainFileDir = platform::FolderPart(MainFileName);
  {
    const QSignalBlocker blocker(ListBox1);
    ListBox1->clear();
  }
  if (!platform::IsRegularFile(MainFileName)) {
    services_.Error(QStringLiteral("Не найден файл : \"") + ui::DisplayPath(MainFileName) + '"');
    return;
  }
  AppendEntry(MainFileName);
  if (services_.Confirm(QStringLiteral("Прочитать остальные файлы в этом же каталоге ?"))) {
    AddFolderFiles();
  }
}

void TForm1::AddFolderFiles() {
  for (const std::string& line : LinesOf(*Memo4)) {
    WorkLine = line;
    TrimSpaces(WorkLine);
    if (WorkLine.empty()) continue;
    ui::UpCaseName(WorkLine);
    if (WorkLine.front() == '.') WorkLine.erase(0, 1);
    TrimSpaces(WorkLine);
    if (WorkLine.empty()) continue;
    // The extension may hold wildcards or even a "/": the folder is whatever
    // the whole pattern says it is.
    const std::string pattern = MainFileDir + "*." + WorkLine;
    const std::string folder = platform::FolderPart(pattern);
    for (const std::string& name :
         platform::ListMatchingFiles(folder, platform::NamePart(pattern))) {
      AppendEntry(folder + name);
    }
  }
}

void TForm1::N4Click() {
  const int row = SelectedIndex();
  if (row < 0) return;
  EntryKey = EntryPath(row);
  ShownKey = shown_path_;
  for (std::string* key : {&EntryKey, &ShownKey}) {
    TrimSpaces(*key);
    ui::UpCaseName(*key);
  }
  // With no file shown the frame names none, so no entry can match it.
  if (!shown_path_.empty() && EntryKey == ShownKey) {
    doc_.Clear();
    PushViewer();
    shown_path_.clear();
    GroupBox1->setTitle(QStringLiteral("Текст"));
    Label1->clear();
  }
  {
    const QSignalBlocker blocker(ListBox1);
    delete ListBox1->takeItem(row);
  }
  SelectSilently(-1);
}
