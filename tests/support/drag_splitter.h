// Drags a splitter's handle with the mouse, as a user widens a pane.
#pragma once

#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

namespace testing_support {

// Drags the handle after the first pane until that pane is about width wide.
inline void DragSplitter(QSplitter& splitter, int width) {
  QSplitterHandle* handle = splitter.handle(1);
  const QPoint grip = handle->rect().center();
  const int by = width - splitter.sizes().value(0);
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(by, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(by, 0));
  QApplication::processEvents();
}

}  // namespace testing_support
