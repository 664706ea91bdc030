// The per-file view commands and the list's selection and focus.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include "convert/page/charset.h"
#include "platform/file_io.h"
#include "textlib/detect.h"
#include "ui/cnv1.h"
#include "ui/encoding_marks.h"
#include "ui/encoding_names.h"
#include "ui/manual.h"
#include "ui/win1251_codec.h"

namespace {

// The show state the browser is asked for: maximised.
constexpr std::uint16_t kShowMaximized = 3;

}  // namespace

void TForm1::N3Click() {
  const int row = SelectedIndex();
  if (row < 0) return;
  // A path that is no regular file leaves the viewer as it was; a load that throws empties it
  // before the error goes on to the caller.
  ShowFileOrNothing(ListBox1->PathAt(row));
}

void TForm1::N8Click() {
  const int row = SelectedIndex();
  if (row < 0) return;
  launch_reports_.RunCommand(true, "start " + ListBox1->PathAt(row), kShowMaximized);
}

void TForm1::Win12511Click() {
  // DetectCharset first pulls typed edits into the document, so the declaration and the content
  // are judged on the same text; -1 stands for no declaration.
  const int declared = DetectCharset();
  // Recoding a page its declaration misnames would garble it further: say so.
  const textlib::Detection found = textlib::DetectEncoding(WorkingText());
  // The sign is tested first, so that -1 is never cast to a Charset.
  if (declared >= 0 &&
      textlib::DeclarationLooksWrong(static_cast<convert::Charset>(declared), found)) {
    services_.Information(
        QStringLiteral("Текст не перекодирован: объявлена кодировка %1, а текст читается как %2. "
                       "Прочитать страницу по её содержимому: \"Показать по содержимому\".")
            .arg(ui::CharsetText(static_cast<convert::Charset>(declared)),
                 ui::ReadingText(found.reading)));
    return;
  }
  if (declared == static_cast<int>(convert::Charset::kKoi8r)) RecodeText(0);
}

void TForm1::ShowByContentClick() {
  const int row = SelectedIndex();
  if (row < 0 || !ShowFileByContent(ListBox1->PathAt(row))) return;
  // ShowEntryEncoding sets the label afresh, so the suffix has to be added after it; a second
  // click therefore doesn't add it twice.
  ShowEntryEncoding();
  EncodingLabel->setText(EncodingLabel->text() + QStringLiteral(" (показано по содержимому)"));
}

void TForm1::QuitClick() {
  close();
}

void TForm1::HelpManualClick() {
  const std::string manual = ui::ManualPath();
  if (!platform::IsRegularFile(manual)) {
    services_.Error(QStringLiteral("Не найдена справка : \"") + ui::DisplayPath(manual) + '"');
    return;
  }
  launch_reports_.RunCommand(true, "start " + manual, kShowMaximized);
}

void TForm1::ListBox1Click() {
  // Stays empty unless N3Click below loads the file and puts its path here.
  Label1->clear();
  ShowEntryEncoding();
  // N3's own handler, not the action: Qt would refuse to trigger it while hidden.
  if (SelectedIndex() >= 0 && CheckBox1->isChecked()) N3Click();
}

// False also while reading is paused or a restart is pending, not just while pages are still being
// read.
bool TForm1::MarksRead() const {
  return marks_->AllRead();
}

void TForm1::ShowEntryEncoding() {
  const int row = SelectedIndex();
  // Of reads the page at once, on this thread, if its marks aren't known yet; with no selection or
  // no readable page the label is emptied.
  const auto page = row >= 0 ? marks_->Of(row) : std::nullopt;
  EncodingLabel->setText(page ? ui::EncodingMarks::Describe(*page) : QString());
}

void TForm1::ListBox1Enter() {
  list_entered_ = true;
  SetContextItemsVisible(SelectedIndex() >= 0);
}

void TForm1::ListBox1Exit() {
  list_entered_ = false;
  SetContextItemsVisible(false);
}
