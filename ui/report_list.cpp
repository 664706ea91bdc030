#include "ui/report_list.h"

namespace ui {
namespace {

// A report names at most this many files.
constexpr int kMostListedLines = 30;

}  // namespace

QString WithListedFiles(QString text, const QStringList& files) {
  for (qsizetype i = 0; i < files.size() && i < kMostListedLines; ++i) {
    text += QLatin1Char('\n') + files[i];
  }
  if (files.size() > kMostListedLines) {
    text += QStringLiteral("\n… и ещё %1").arg(files.size() - kMostListedLines);
  }
  return text;
}

}  // namespace ui
