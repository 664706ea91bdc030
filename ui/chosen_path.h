// The native path of a file the Open dialog gave back.
#pragma once

#include <QString>
#include <string>

namespace ui {

// The bytes of the chosen path. The dialog shows a name that is not valid UTF-8
// with replacement characters and hands back that text, which names no file;
// then the one file of that folder whose name shows the same is the choice.
std::string ChosenPath(const QString& chosen);

// A native path as Qt's file dialog shows and takes it: bytes outside UTF-8
// as replacement characters.
QString DialogText(const std::string& path);

}  // namespace ui
