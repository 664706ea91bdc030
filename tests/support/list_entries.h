// Putting entries on the window's file list and reading them back, the way the
// program itself does, through the list's own operations.
#pragma once

#include <QIcon>
#include <QString>
#include <string>
#include <vector>

#include "ui/cnv1.h"
#include "ui/file_list_box.h"

namespace testing_support {

// Appends the paths as entries, selecting nothing.
inline void ListPaths(TForm1& form, const std::vector<std::string>& paths) {
  form.ListBox1->Append(paths);
}

inline std::vector<std::string> ListedPaths(const TForm1& form) {
  return form.ListBox1->Paths();
}

// One entry as the list shows it, read when asked: it follows its row.
class ListedEntry {
 public:
  ListedEntry(const ui::FileListBox* list, int row) : list_(list), row_(row) {}
  QString text() const { return Data(Qt::DisplayRole).toString(); }
  QString toolTip() const { return Data(Qt::ToolTipRole).toString(); }
  QIcon icon() const { return Data(Qt::DecorationRole).value<QIcon>(); }

 private:
  QVariant Data(int role) const { return list_->model()->index(row_, 0).data(role); }
  const ui::FileListBox* list_;
  int row_;
};

inline ListedEntry Entry(const ui::FileListBox* list, int row) {
  return {list, row};
}

}  // namespace testing_support
