// The file list control: a view of its entries' model, which owns each entry's
// path (native bytes, shown decoded and elided in the middle so the file name
// stays in sight, whole in the tooltip); it tells the selections the user
// makes, with the mouse or the keyboard, from those the program makes, since
// the view signals both.
#pragma once

#include <QListView>
#include <string>
#include <vector>

#include "convert/path_list.h"
#include "ui/file_list_model.h"

class QFontMetrics;

namespace ui {

// A path as the list shows it in width pixels: whole when it fits, else with
// its folder part elided in the middle so the file name stays whole, and the
// name itself elided only when even it does not fit.
QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width);

class FileListBox : public QListView {
  Q_OBJECT

 public:
  explicit FileListBox(QWidget* parent = nullptr);

  FileListModel& Entries() const { return *entries_; }
  int count() const { return entries_->rowCount(); }
  // The current entry, -1 when there is none.
  int currentRow() const;
  // Makes row the current entry and selects it alone; -1 makes none current
  // and selects nothing.
  void setCurrentRow(int row);
  bool IsSelected(int row) const;
  QRect RowRect(int row) const;
  void ScrollToRow(int row);

  // Adds entries at the end, in order.
  void Append(const std::string& path);
  void Append(const std::vector<std::string>& paths);
  void Append(convert::PathList&& paths);
  // The entry's path bytes; row must be an entry.
  std::string PathAt(int row) const;
  // Points the entry at another path.
  void SetPath(int row, const std::string& path);
  std::vector<std::string> Paths() const;
  // The entry's text as painted at the list's present width.
  QString ShownText(int row) const;
  // Removes every entry without raising a selection of the user.
  void RemoveAll();
  // Removes one entry; those after it move up.
  void RemoveAt(int row);

 signals:
  // The user changed the current entry or the selection.
  void UserSelected();
  // SetPath pointed the entry at another path.
  void PathChanged(int row);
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

  FileListModel* entries_;
};

}  // namespace ui
