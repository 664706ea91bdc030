#include "ui/file_list_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

namespace ui {

template <typename Handle>
void FileListBox::AsUserInput(Handle handle) {
  const auto state = [this] {
    const int row = currentRow();
    return std::pair(row, row >= 0 && item(row)->isSelected());
  };
  const auto before = state();
  handle();
  if (state() != before) emit UserSelected();
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
  AsUserInput([&] { QListWidget::keyPressEvent(event); });
}

// The right button opens the pop-up menu on the entry already selected; it
// selects nothing itself.
void FileListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  AsUserInput([&] { QListWidget::mousePressEvent(event); });
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  AsUserInput([&] { QListWidget::mouseDoubleClickEvent(event); });
}

void FileListBox::mouseMoveEvent(QMouseEvent* event) {
  AsUserInput([&] { QListWidget::mouseMoveEvent(event); });
}

void FileListBox::mouseReleaseEvent(QMouseEvent* event) {
  AsUserInput([&] { QListWidget::mouseReleaseEvent(event); });
}

// Qt makes the first entry current when the focus arrives at a list without a
// current entry; the first Down would then skip it.
void FileListBox::focusInEvent(QFocusEvent* event) {
  const bool had_current = currentIndex().isValid();
  QListWidget::focusInEvent(event);
  if (!had_current && currentIndex().isValid()) {
    const QSignalBlocker blocker(this);
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

}  // namespace ui
