// The program's icon, drawn in code so that the window, the About box and the
// installed desktop entry show the same picture.
#pragma once

#include <QIcon>
#include <QImage>

namespace ui {

// The picture at size by size pixels, on a transparent ground.
QImage ProgramIconImage(int size);

// The picture at the sizes a desktop asks for.
QIcon ProgramIcon();

}  // namespace ui
