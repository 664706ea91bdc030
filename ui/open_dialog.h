// The Open dialog, made anew for each Open command.
#pragma once

#include <QFileDialog>
#include <memory>

namespace ui {

// The dialog as the Open command shows it. The caller drops it once it has the
// choice: a dialog kept alive keeps watching its folder, and every page the
// batch replaces there would set its file model scanning again.
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent);

}  // namespace ui
