#include "ui/file_list_box.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QUrl>
#include <utility>

#include "ui/win1251_codec.h"

namespace ui {
namespace {

// The width the style paints an entry's text in.
int TextRoom(const QStyleOptionViewItem& option) {
  const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
  // The style paints the text inside a margin on either side of its rect.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
  return style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget).width() -
         2 * margin;
}

// Every entry as wide as the list's view, so a long path is elided to fit
// instead of widening the list behind a horizontal scroll bar.
class ViewWideDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {1, QStyledItemDelegate::sizeHint(option, index).height()};
  }
  // The text painted for the entry at index in option's rect.
  QString Shown(QStyleOptionViewItem option, const QModelIndex& index) const {
    initStyleOption(&option, index);
    return option.text;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Every entry keeps the room of a mark, so that marked and unmarked names
    // start in one column.
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->text = ElidedPath(option->text, option->fontMetrics, TextRoom(*option));
  }
};

}  // namespace

QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  // Without a slash the index is -1, so the name becomes the whole path and the folder is empty.
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  const QString folder = path.left(slash + 1);
  const int name_width = metrics.horizontalAdvance(name);
  if (name_width > width) return metrics.elidedText(name, Qt::ElideMiddle, width);
  // With a width of 100 and an ellipsis of 10, a name of 95 leaves no room for even a shortened
  // folder and stands alone, while a name of 60 leaves 40 for the folder.
  if (folder.isEmpty() || name_width + metrics.horizontalAdvance(QChar(0x2026)) > width) {
    return name;
  }
  return metrics.elidedText(folder, Qt::ElideMiddle, width - name_width) + name;
}

FileListBox::FileListBox(QWidget* parent) : QListView(parent), entries_(new FileListModel(this)) {
  setModel(entries_);
  setItemDelegate(new ViewWideDelegate(this));
  // The delegate has fitted the text already; eliding it again would cut the
  // file name that the folder's elision kept whole.
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows of one height: a long list is laid out without measuring each entry.
  setUniformItemSizes(true);
}

int FileListBox::currentRow() const {
  return currentIndex().row();
}

void FileListBox::setCurrentRow(int row) {
  selectionModel()->setCurrentIndex(entries_->index(row), QItemSelectionModel::ClearAndSelect);
}

bool FileListBox::IsSelected(int row) const {
  return selectionModel()->isSelected(entries_->index(row));
}

QRect FileListBox::RowRect(int row) const {
  return visualRect(entries_->index(row));
}

void FileListBox::ScrollToRow(int row) {
  scrollTo(entries_->index(row));
}

void FileListBox::Append(const std::string& path) {
  entries_->AppendEach(1, [&](convert::PathList& list) { list.Add(path); });
}

void FileListBox::Append(const std::vector<std::string>& paths) {
  entries_->AppendEach(paths.size(), [&](convert::PathList& list) {
    for (const std::string& path : paths) list.Add(path);
  });
}

void FileListBox::Append(convert::PathList&& paths) {
  entries_->Append(std::move(paths));
}

std::string FileListBox::PathAt(int row) const {
  return entries_->Paths()[static_cast<std::size_t>(row)];
}

void FileListBox::SetPath(int row, const std::string& path) {
  entries_->SetPath(row, path);
  emit PathChanged(row);
}

QString FileListBox::ShownText(int row) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = RowRect(row);
  return static_cast<const ViewWideDelegate*>(itemDelegate())->Shown(option, entries_->index(row));
}

std::vector<std::string> FileListBox::Paths() const {
  return entries_->Paths().Strings();
}

void FileListBox::RemoveAll() {
  const QSignalBlocker blocker(this);
  entries_->RemoveAll();
}

void FileListBox::RemoveAt(int row) {
  const QSignalBlocker blocker(this);
  entries_->Remove(row);
}

template <typename Handle>
void FileListBox::AsUserInput(Handle handle) {
  const auto state = [this] {
    const int row = currentRow();
    return std::pair(row, row >= 0 && IsSelected(row));
  };
  const auto before = state();
  handle();
  if (state() != before) emit UserSelected();
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
  AsUserInput([&] { QListView::keyPressEvent(event); });
}

// The right button selects the entry under it, as a selection of the user,
// and the pop-up menu then opens on it; elsewhere it keeps the selection.
void FileListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    if (const QModelIndex under = indexAt(event->position().toPoint()); under.isValid()) {
      AsUserInput([&] { setCurrentRow(under.row()); });
    }
    event->accept();
    return;
  }
  AsUserInput([&] { QListView::mousePressEvent(event); });
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  AsUserInput([&] { QListView::mouseDoubleClickEvent(event); });
}

void FileListBox::mouseMoveEvent(QMouseEvent* event) {
  AsUserInput([&] { QListView::mouseMoveEvent(event); });
}

void FileListBox::mouseReleaseEvent(QMouseEvent* event) {
  AsUserInput([&] { QListView::mouseReleaseEvent(event); });
}

// Qt makes the first entry current when the focus arrives at a list without a
// current entry; the first Down would then skip it.
void FileListBox::focusInEvent(QFocusEvent* event) {
  const bool had_current = currentIndex().isValid();
  QListView::focusInEvent(event);
  if (!had_current && currentIndex().isValid()) {
    const QSignalBlocker blocker(this);
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

namespace {

// One local file among the URLs is enough to accept the drag; dropEvent then leaves out the
// others.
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
  // Moves are judged by the same test as the entry, in place of the item view's own check against
  // its model.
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
  // The list holds at least one path here, since BringsFiles has already found a local URL.
  emit Dropped(paths);
}

}  // namespace ui
