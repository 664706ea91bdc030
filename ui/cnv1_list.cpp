// The file list: the Open command, the folder scan and the remove command.
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "convert/page_extensions.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "textlib/cnv2.h"
#include "ui/chosen_path.h"
#include "ui/cnv1.h"
#include "ui/distinct_pages.h"
#include "ui/open_dialog.h"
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

std::vector<std::string> TForm1::ExtensionLines() const {
  return LinesOf(*Memo4);
}

void TForm1::N2Click() {
  QStringList chosen;
  {
    const std::unique_ptr<QFileDialog> dialog = ui::MakeOpenDialog(this);
    if (!MainFileName.empty()) dialog->selectFile(ui::DialogText(MainFileName));
    if (services_.Exec(*dialog) != QDialog::Accepted) return;
    chosen = dialog->selectedFiles();
  }
  if (chosen.isEmpty()) return;
  MainFileName = ui::ChosenPath(chosen.front());
  MainFileDir = platform::FolderPart(MainFileName);
  ListBox1->RemoveAll();
  // The previous list's page is no longer listed.
  ShowSelectedEntry();
  if (!platform::IsRegularFile(MainFileName)) {
    services_.Error(QStringLiteral("Не найден файл : \"") + ui::DisplayPath(MainFileName) + '"');
    return;
  }
  ListBox1->Append(MainFileName);
  if (services_.Confirm(QStringLiteral("Прочитать остальные файлы в этом же каталоге ?"))) {
    AddFolderFiles();
  }
}

void TForm1::AddFolderFiles() {
  std::vector<std::string> links_out;
  convert::PathList found;
  convert::AddFilesByExtension(MainFileDir, LinesOf(*Memo4), found, &links_out);
  ListBox1->Append(std::move(found));
  TellLinksOut(links_out);
}

void TForm1::TellLinksOut(const std::vector<std::string>& links_out) const {
  if (links_out.empty()) return;
  QString text =
      QStringLiteral("Ссылки на файлы вне каталога не взяты в список (%1):").arg(links_out.size());
  for (const std::string& link : links_out) text += '\n' + ui::DisplayPath(link);
  services_.Information(text);
}

convert::PathList TForm1::PagesOf(const std::vector<std::string>& paths,
                                  std::vector<std::string>* missing) const {
  convert::PathList pages;
  for (const std::string& path : paths) {
    if (platform::IsFolder(path)) {
      const std::string folder = path.ends_with('/') ? path : path + '/';
      std::vector<std::string> links_out;
      convert::AddFilesByExtension(folder, LinesOf(*Memo4), pages, &links_out);
      TellLinksOut(links_out);
    } else if (platform::IsRegularFile(path)) {
      pages.Add(path);
    } else if (missing != nullptr) {
      missing->push_back(path);
    }
  }
  return pages;
}

void TForm1::AddDropped(const std::vector<std::string>& paths) {
  ListBox1->Append(PagesOf(paths, nullptr));
}

void TForm1::ListNamedFiles(const std::vector<std::string>& named) {
  if (named.empty()) return;
  // Stored and shown from the root: a later start from elsewhere still finds them.
  std::vector<std::string> paths;
  for (const std::string& path : named) paths.push_back(platform::AbsolutePath(path));
  std::vector<std::string> missing;
  convert::PathList pages;
  Guard([&] { pages = PagesOf(paths, &missing); });
  if (!missing.empty()) {
    QStringList lines;
    for (const std::string& path : missing) {
      lines << QStringLiteral("Не найден файл : \"") + ui::DisplayPath(path) + '"';
    }
    services_.Error(lines.join(u'\n'));
  }
  if (pages.empty()) return;
  // The files named are the list, unless the user joins them to the restored one.
  if (const std::size_t restored = ui::DistinctPages(ListBox1->Paths());
      restored == 0 ||
      !services_.YesNo(QStringLiteral("Добавить к списку из %1 страниц?").arg(restored))) {
    ListBox1->RemoveAll();
  }
  const int first = ListBox1->count();
  ListBox1->Append(std::move(pages));
  SelectSilently(first);
  ShowSelectedEntry();
}

void TForm1::ClearListClick() {
  ListBox1->RemoveAll();
  SelectSilently(-1);
  ShowSelectedEntry();
}

void TForm1::N4Click() {
  const int row = SelectedIndex();
  if (row < 0) return;
  // The entry and the shown file compared as names, blanks and case aside.
  std::string entry_key = ListBox1->PathAt(row);
  std::string shown_key = shown_path_;
  for (std::string* key : {&entry_key, &shown_key}) {
    TrimSpaces(*key);
    convert::UpCaseName(*key);
  }
  // With no file shown the frame names none, so no entry can match it.
  if (!shown_path_.empty() && entry_key == shown_key) {
    ShowNothing();
  }
  ListBox1->RemoveAt(row);
  SelectSilently(-1);
  // Nothing is selected now, so the panel tells of no page.
  ShowEntryEncoding();
}
