#include "ui/file_list_box.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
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

namespace {

bool BringsFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

}  // namespace

void FileListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (BringsFiles(event->mimeData())) event->acceptProposedAction();
}

void FileListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (BringsFiles(event->mimeData())) event->acceptProposedAction();
}

void FileListBox::dropEvent(QDropEvent* event) {
  if (!BringsFiles(event->mimeData())) return;
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    // The percent-escapes hold the name's bytes, also those outside UTF-8.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
  }
  event->acceptProposedAction();
  emit Dropped(paths);
}

}  // namespace ui
