#include "ui/viewer_text.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "platform/large_buffer.h"
#include "ui/utf8_codec.h"
#include "ui/win1251_codec.h"

namespace ui {
namespace {

// Above this many paragraphs, loading the editor takes seconds.
constexpr std::size_t kMostBlocks = 8192;

}  // namespace

void ShowWin1251(QPlainTextEdit& viewer, std::string_view bytes, bool utf8) {
  const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  const std::size_t lines_per_block = lines / kMostBlocks + 1;
  viewer.setPlainText(utf8 ? DecodeUtf8Text(bytes, lines_per_block)
                           : DecodeWin1251(bytes, lines_per_block));
  viewer.document()->setModified(false);
}

std::string ReadWin1251(const QPlainTextEdit& viewer, bool utf8) {
  // Paragraph by paragraph: no copy of the whole text as one string, which
  // for a large text would cost more than the encoding itself.
  const QTextDocument& text = *viewer.document();
  std::string out;
  platform::ReserveLarge(out, 2 * static_cast<std::size_t>(text.characterCount()) + 4096);
  for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
    if (block != text.begin()) out += "\r\n";
    utf8 ? AppendUtf8Text(out, block.text()) : AppendWin1251(out, block.text());
  }
  return out;
}

}  // namespace ui
