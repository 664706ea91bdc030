// The file list's entries as a model: their paths kept compactly (folders
// once, names packed) and, beside each, what is known of its page and which
// mark it shows; no item object per entry, so a list of a hundred thousand
// pages costs about the bytes of their names.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <string>
#include <vector>

#include "convert/path_list.h"
#include "ui/entry_marks.h"

namespace ui {

class FileListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  const convert::PathList& Paths() const { return paths_; }
  // Adds entries at the end, in order, telling the views once.
  template <typename ForEach>
  void AppendEach(std::size_t count, ForEach for_each) {
    if (count == 0) return;
    const int first = static_cast<int>(paths_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    for_each(paths_);
    marks_.resize(paths_.size());
    endInsertRows();
  }
  // Points the entry at another path: nothing is known of its page then.
  void SetPath(int row, const std::string& path);
  void Remove(int row);
  void RemoveAll();

  // What was read of the entry's page.
  const PackedMarks& Known(int row) const { return marks_[Index(row)].known; }
  void SetKnown(int row, const PackedMarks& known) { marks_[Index(row)].known = known; }
  // Every page is to be read again; the marks shown stay until then.
  void ForgetKnown();
  // The entry shows the mark of page (none when page carries none).
  void ShowMarks(int row, const std::optional<PageMarks>& page);

 private:
  struct Marks {
    PackedMarks known;
    PackedMarks shown;  // of a page that carries a mark, else nothing read
  };
  static std::size_t Index(int row) { return static_cast<std::size_t>(row); }

  convert::PathList paths_;
  std::vector<Marks> marks_;
};

}  // namespace ui
