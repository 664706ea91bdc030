#include "ui/report_list.h"

namespace ui {
namespace {

// The report's text names at most this many files; its details name them all.
constexpr int kMostListedLines = 10;

}  // namespace

ListedReport WithListedFiles(QString text, const QStringList& files) {
  for (qsizetype i = 0; i < files.size() && i < kMostListedLines; ++i) {
    text += QLatin1Char('\n') + files[i];
  }
  if (files.size() <= kMostListedLines) return {text, {}};
  text +=
      QStringLiteral("\n… и ещё %1 (все — в подробностях)").arg(files.size() - kMostListedLines);
  return {text, files.join(QLatin1Char('\n'))};
}

}  // namespace ui
