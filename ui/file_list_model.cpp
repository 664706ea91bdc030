#include "ui/file_list_model.h"

#include "ui/win1251_codec.h"

namespace ui {

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(paths_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const std::size_t row = Index(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return DisplayPath(paths_[row]);
    case Qt::ToolTipRole:
      return DisplayPath(paths_[row]) + MarkLines(marks_[row].shown.Page());
    case Qt::DecorationRole: {
      if (!marks_[row].shown.Read()) return {};
      const QIcon icon = MarkIcon(marks_[row].shown.Page());
      return icon.isNull() ? QVariant() : QVariant(icon);
    }
    default:
      return {};
  }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

void FileListModel::SetPath(int row, const std::string& path) {
  paths_.Set(Index(row), path);
  marks_[Index(row)].known = PackedMarks();
  const QModelIndex at = index(row);
  emit dataChanged(at, at);
}

void FileListModel::Remove(int row) {
  beginRemoveRows(QModelIndex(), row, row);
  paths_.Erase(Index(row));
  marks_.erase(marks_.begin() + row);
  endRemoveRows();
}

void FileListModel::RemoveAll() {
  beginResetModel();
  paths_.Clear();
  marks_ = {};
  endResetModel();
}

void FileListModel::ForgetKnown() {
  for (Marks& marks : marks_) marks.known = PackedMarks();
}

void FileListModel::ShowMarks(int row, const std::optional<PageMarks>& page) {
  Marks& marks = marks_[Index(row)];
  const bool carries = CarriesMark(page);
  // Most pages carry no mark: an entry is touched only when its mark changes.
  if (!carries && !marks.shown.Read()) return;
  const PackedMarks shown = carries ? PackedMarks(page) : PackedMarks();
  if (shown == marks.shown) return;
  marks.shown = shown;
  const QModelIndex at = index(row);
  emit dataChanged(at, at);
}

}  // namespace ui
