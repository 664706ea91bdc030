// The lists of files that end a batch's or an undo's report.
#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// A report's text, and its details when the text cannot name every file.
struct ListedReport {
  QString text;
  QString details;
};

// text followed by one line per file, at most a few, then how many more; the
// details then name them all.
ListedReport WithListedFiles(QString text, const QStringList& files);

}  // namespace ui
