// The window's side of the working text: the document holds the bytes, the
// viewer shows them as Windows-1251, and what the user types there flows back
// before the next operation reads the text.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "platform/file_io.h"
#include "textlib/byte_maps.h"
#include "textlib/detect.h"
#include "ui/cnv1.h"
#include "ui/content_reading.h"
#include "ui/encoding_names.h"
#include "ui/utf8_codec.h"
#include "ui/viewer_text.h"
#include "ui/win1251_codec.h"

void TForm1::PullViewer() {
  QTextDocument* text = Memo1->document();
  if (!text->isModified()) return;
  doc_.Take(ui::ReadWin1251(*Memo1, shown_as_utf8_));
  text->setModified(false);
}

void TForm1::PushViewer() {
  // A page declaring UTF-8 is readable as such, and its bytes come back
  // unchanged; what a page reads as is shown only when asked for.
  shown_as_utf8_ = CheckBox2->isChecked() && doc_.DetectCharset() == convert::Charset::kUtf8 &&
                   ui::ShowableAsUtf8(doc_.Text());
  ui::ShowWin1251(*Memo1, doc_.Text(), shown_as_utf8_);
}

const std::string& TForm1::WorkingText() {
  PullViewer();
  return doc_.Text();
}

void TForm1::SetShownPath(const std::string& path) {
  shown_path_ = path;
  GroupBox1->setTitle(ui::DisplayPath(path));
  Label1->setText(ui::DisplayPath(path));
}

bool TForm1::ShowFile(const std::string& path) {
  if (!platform::IsRegularFile(path)) return false;
  doc_.LoadFile(path);
  SetShownPath(path);
  if (CheckBox2->isChecked() && doc_.DetectCharset() == convert::Charset::kKoi8r) {
    doc_.RecodeText(textlib::LetterRecoding::kKoi8rToWindows1251);
  }
  PushViewer();
  return true;
}

bool TForm1::ShowFileByContent(const std::string& path) {
  if (!platform::IsRegularFile(path)) return false;
  try {
    doc_.LoadFile(path);
  } catch (...) {
    ShowNothing();
    throw;
  }
  const textlib::Reading reading = textlib::DetectEncoding(doc_.Text()).reading;
  shown_as_utf8_ = ui::ReadAsWin1251(doc_, reading);
  ui::ShowWin1251(*Memo1, doc_.Text(), shown_as_utf8_);
  shown_path_ = path;
  GroupBox1->setTitle(ui::DisplayPath(path) +
                      QStringLiteral(" (по содержимому: %1)").arg(ui::ReadingText(reading)));
  Label1->setText(ui::DisplayPath(path));
  return true;
}

bool TForm1::ShowFileOrNothing(const std::string& path) {
  try {
    return ShowFile(path);
  } catch (...) {
    ShowNothing();
    throw;
  }
}

void TForm1::ShowNothing() {
  doc_.Clear();
  PushViewer();
  shown_path_.clear();
  GroupBox1->setTitle(QStringLiteral("Текст"));
  Label1->clear();
}

void TForm1::ShowSelectedEntry() {
  // Its callers have work of their own to finish: an error is reported here.
  Guard([this] { ShowSelectedEntryOrThrow(); });
}

void TForm1::ShowSelectedEntryOrThrow() {
  ShowEntryEncoding();
  const int row = SelectedIndex();
  if (row < 0 || !ShowFileOrNothing(ListBox1->PathAt(row))) ShowNothing();
}

void TForm1::PushViewerAsDeclared() {
  const std::optional<convert::Charset> declared = doc_.DetectCharset();
  if (declared == convert::Charset::kKoi8r) {
    convert::Document readable = doc_;
    readable.RecodeText(textlib::LetterRecoding::kKoi8rToWindows1251);
    shown_as_utf8_ = false;
    ui::ShowWin1251(*Memo1, readable.Text(), false);
    return;
  }
  shown_as_utf8_ = declared == convert::Charset::kUtf8 && ui::ShowableAsUtf8(doc_.Text());
  ui::ShowWin1251(*Memo1, doc_.Text(), shown_as_utf8_);
}

int TForm1::DetectCharset() {
  PullViewer();
  const std::optional<convert::Charset> declared = doc_.DetectCharset();
  return declared ? static_cast<int>(*declared) : -1;
}

void TForm1::RecodeText(unsigned char direction) {
  PullViewer();
  doc_.RecodeText(static_cast<textlib::LetterRecoding>(direction));
  PushViewer();
}

void TForm1::RewriteCharset(int target) {
  PullViewer();
  if (doc_.RewriteCharset(static_cast<convert::Charset>(target))) PushViewer();
}
