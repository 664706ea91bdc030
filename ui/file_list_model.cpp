/*
 * Serves a list view from three stores: the paths, known_ with one record per path, and shown_
 * with only the rows that display a mark. Icon and tooltip marks come from shown_, so new
 * knowledge put in known_ changes nothing on screen until ShowMarks is called. Paths and known_
 * must keep the same length, and removing a row also renumbers shown_.
 */
#include "ui/file_list_model.h"

#include <QIcon>
#include <algorithm>

#include "platform/freed_memory.h"
#include "ui/win1251_codec.h"

namespace ui {
namespace {

constexpr std::size_t kLongList = 10000;

// Binary search for the first entry at or after row, which needs shown sorted by row. Callers must
// still compare the row: with marks at 2 and 7, asking for 5 gives the entry of 7, which is also
// the place to insert 5.
auto ShownAt(auto& shown, int row) {
  return std::lower_bound(shown.begin(), shown.end(), row,
                          [](const auto& entry, int at) { return entry.first < at; });
}

}  // namespace

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(paths_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return DisplayPath(paths_[row]);
    case Qt::ToolTipRole:
      return DisplayPath(paths_[row]) + MarkLines(Shown(index.row()).Page());
    case Qt::DecorationRole: {
      const QIcon icon = MarkIcon(Shown(index.row()).Page());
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

void FileListModel::Append(convert::PathList&& paths) {
  // Only an empty list can take over the whole store; otherwise the new paths are added one by one
  // behind the old.
  if (!paths_.empty()) {
    AppendEach(paths.size(), [&](convert::PathList& list) {
      paths.ForEach(
          [&](std::string_view folder, std::string_view name) { list.Add(folder, name); });
    });
    return;
  }
  // Without this, no paths would be announced as rows 0 to -1.
  if (paths.empty()) return;
  beginInsertRows(QModelIndex(), 0, static_cast<int>(paths.size()) - 1);
  paths_ = std::move(paths);
  paths_.ShrinkToFit();
  known_.assign(paths_.size(), PackedMarks());
  endInsertRows();
  // Scanning a folder of many pages took far more than their list keeps.
  if (paths_.size() >= kLongList) platform::ReturnFreedMemory();
}

void FileListModel::SetPath(int row, const std::string& path) {
  paths_.Set(static_cast<std::size_t>(row), path);
  // Reset before the signal, so a slot that asks Known already gets an unread record.
  known_[static_cast<std::size_t>(row)] = PackedMarks();
  const QModelIndex at = index(row);
  emit dataChanged(at, at);
}

void FileListModel::Remove(int row) {
  beginRemoveRows(QModelIndex(), row, row);
  paths_.Erase(static_cast<std::size_t>(row));
  known_.erase(known_.begin() + row);
  auto at = ShownAt(shown_, row);
  if (at != shown_.end() && at->first == row) at = shown_.erase(at);
  // Later marks follow their rows: removing row 3 from marks at 3, 5 and 8 leaves 4 and 7, still
  // in order.
  for (; at != shown_.end(); ++at) --at->first;
  endRemoveRows();
}

void FileListModel::RemoveAll() {
  beginResetModel();
  paths_.Clear();
  known_ = {};
  shown_ = {};
  endResetModel();
}

void FileListModel::ForgetKnown() {
  // No dataChanged is needed, as the views are served from shown_, which stays as it is.
  std::fill(known_.begin(), known_.end(), PackedMarks());
}

PackedMarks FileListModel::Shown(int row) const {
  const auto at = ShownAt(shown_, row);
  return at != shown_.end() && at->first == row ? at->second : PackedMarks();
}

void FileListModel::ShowMarks(int row, const std::optional<PageMarks>& page) {
  const bool carries = CarriesMark(page);
  auto at = ShownAt(shown_, row);
  const bool showing = at != shown_.end() && at->first == row;
  // Most pages carry no mark: an entry is touched only when its mark changes.
  if (!carries && !showing) return;
  if (!carries) {
    shown_.erase(at);
  } else {
    const PackedMarks marks(page);
    // The comparison covers the counts too, so a new number of double-decoded places still
    // refreshes the tooltip.
    if (showing && at->second == marks) return;
    if (showing) {
      at->second = marks;
    } else {
      shown_.insert(at, {row, marks});
    }
  }
  const QModelIndex changed = index(row);
  emit dataChanged(changed, changed);
}

}  // namespace ui
