// The main window on a desktop that cannot maximise it.
#pragma once

class QWidget;

namespace ui {

// Gives window the whole available area of its screen when it was asked to be
// maximised but stayed small, as it does where no window manager runs.
void FillScreenUnlessMaximized(QWidget& window);

}  // namespace ui
