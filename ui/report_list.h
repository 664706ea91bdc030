// The lists of files that end a batch's or an undo's report.
#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// text followed by one line per file, at most a screenful, then how many more.
QString WithListedFiles(QString text, const QStringList& files);

}  // namespace ui
