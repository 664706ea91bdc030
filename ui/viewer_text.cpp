#include "ui/viewer_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>

#include "ui/win1251_codec.h"

namespace ui {
namespace {

// Above this many paragraphs, loading the editor takes seconds.
constexpr std::size_t kMostBlocks = 8192;

}  // namespace

void ShowWin1251(QPlainTextEdit& viewer, std::string_view bytes) {
  const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  const std::size_t lines_per_block = lines / kMostBlocks + 1;
  viewer.setPlainText(DecodeWin1251(bytes, lines_per_block));
  viewer.document()->setModified(false);
}

std::string ReadWin1251(const QPlainTextEdit& viewer) {
  return EncodeWin1251(viewer.document()->toRawText());
}

}  // namespace ui
