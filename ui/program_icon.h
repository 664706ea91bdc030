// The program's icon, drawn in code so that the window, the About box and the
// installed desktop entry show the same picture.
#pragma once

#include <QIcon>

namespace ui {

QIcon ProgramIcon();

}  // namespace ui
