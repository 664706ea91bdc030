// The file list's entries as a model: their paths kept compactly (folders
// once, names packed) and, beside each, what is known of its page; the few
// entries that show a mark keep it apart. No item object per entry, so a list
// of a hundred thousand pages costs little more than the bytes of their names.
#pragma once

#include <QAbstractListModel>
#include <string>
#include <utility>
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
    known_.resize(paths_.size());
    endInsertRows();
  }
  void Append(convert::PathList&& paths);
  // Points the entry at another path: nothing is known of its page then.
  void SetPath(int row, const std::string& path);
  void Remove(int row);
  void RemoveAll();

  // What was read of the entry's page.
  const PackedMarks& Known(int row) const { return known_[static_cast<std::size_t>(row)]; }
  void SetKnown(int row, const PackedMarks& known) {
    known_[static_cast<std::size_t>(row)] = known;
  }
  // Every page is to be read again; the marks shown stay until then.
  void ForgetKnown();
  // The entry shows the mark of page (none when page carries none).
  void ShowMarks(int row, const std::optional<PageMarks>& page);

 private:
  // What the entry at row shows of its page: nothing read when it shows no mark.
  PackedMarks Shown(int row) const;

  convert::PathList paths_;
  std::vector<PackedMarks> known_;
  // The entries that show a mark, by row, rising.
  std::vector<std::pair<int, PackedMarks>> shown_;
};

}  // namespace ui
