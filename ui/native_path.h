// Paths coming back from Qt's file dialog, as native bytes.
#pragma once

#include <QString>
#include <string>

namespace ui {

// The native bytes of a path the file dialog returned. Qt shows a name that is
// not valid UTF-8 with U+FFFD for its odd bytes and hands back that lossy form;
// when nothing stands under it, the one file of the folder whose name shows the
// same is taken instead.
std::string NativePath(const QString& path);

}  // namespace ui
