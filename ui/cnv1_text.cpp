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
#include "ui/utf8_codec.h"
#include "ui/viewer_text.h"
#include "ui/win1251_codec.h"

void TForm1::PullViewer() {
  QTextDocument* text = Memo1->document();
  if (!text->isModified()) return;
  doc_.Take(ui::ReadWin1251(*Memo1, shown_as_utf8_));
  text->setModified(false);
}

namespace {

// The encoding the viewer reads a page in: the declared one, or for a page
// declaring none, the one its content reads as.
std::optional<convert::Charset> ViewedCharset(const convert::Document& doc) {
  if (const auto declared = doc.DetectCharset()) return declared;
  return textlib::CharsetOf(textlib::DetectEncoding(doc.Text()).reading);
}

}  // namespace

void TForm1::PushViewer() {
  // The viewer shows the text in the encoding it is in: a UTF-8 page is
  // readable as such, and its bytes come back unchanged.
  shown_as_utf8_ = CheckBox2->isChecked() && ViewedCharset(doc_) == convert::Charset::kUtf8 &&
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
  if (CheckBox2->isChecked() && ViewedCharset(doc_) == convert::Charset::kKoi8r) {
    doc_.RecodeText(textlib::LetterRecoding::kKoi8rToWindows1251);
  }
  PushViewer();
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
