#include "ui/fit_screen.h"

#include <QScreen>
#include <QWidget>

namespace ui {

void FillScreenUnlessMaximized(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  // A maximised window fills the area up to its frame; allow for a panel.
  if (frame.width() * 4 >= available.width() * 3 && frame.height() * 4 >= available.height() * 3) {
    return;
  }
  const QMargins border(
      window.geometry().left() - frame.left(), window.geometry().top() - frame.top(),
      frame.right() - window.geometry().right(), frame.bottom() - window.geometry().bottom());
  window.setGeometry(available - border);
}

}  // namespace ui
