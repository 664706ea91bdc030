// The file list control: tells the selections the user makes, with the mouse or
// the keyboard, from those the program makes, since QListWidget signals both.
#pragma once

#include <QListWidget>
#include <string>
#include <vector>

namespace ui {

class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  using QListWidget::QListWidget;

 signals:
  // The user changed the current entry or the selection.
  void UserSelected();
  // Files or folders were dropped on the list: their native paths.
  void Dropped(const std::vector<std::string>& paths);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Runs the base class's handling of one input event and signals UserSelected
  // when it moved the current entry or changed the selection.
  template <typename Handle>
  void AsUserInput(Handle handle);
};

}  // namespace ui
