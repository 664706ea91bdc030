#include "ui/encoding_marks.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/encoding_names.h"
#include "ui/file_list_box.h"
#include "ui/win1251_codec.h"

namespace ui {
namespace {

// How often results are taken over from the reader: a batch of marks at a
// time, often enough to watch them fill in.
constexpr int kCollectMs = 40;

bool Contradicts(const std::optional<PageMarks>& page) {
  return page && convert::VerdictOf(page->encoding) == convert::Verdict::kMismatch;
}

bool HoldsDoubleDecoded(const std::optional<PageMarks>& page) {
  return page && page->double_decoded.value_or(0) > 0;
}

// Nothing is left to read for the page's mark.
bool Complete(const std::optional<PageMarks>& page) {
  return !page || page->double_decoded.has_value();
}

}  // namespace

EncodingMarks::EncodingMarks(FileListBox* list) : QObject(list), list_(list) {
  restart_.setInterval(0);
  restart_.setSingleShot(true);
  connect(&restart_, &QTimer::timeout, this, &EncodingMarks::Restart);
  collect_.setInterval(kCollectMs);
  connect(&collect_, &QTimer::timeout, this, &EncodingMarks::TakeResults);
  QAbstractItemModel* model = list_->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, &EncodingMarks::ScheduleRestart);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &EncodingMarks::ScheduleRestart);
  connect(model, &QAbstractItemModel::modelReset, this, &EncodingMarks::ScheduleRestart);
  connect(list_, &FileListBox::PathChanged, this, &EncodingMarks::ScheduleRestart);
  // Entries scrolled into view are read before the others.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!InViewRead()) ScheduleRestart();
  });
}

std::optional<convert::PageEncoding> EncodingMarks::Of(const std::string& path) {
  const std::optional<PageMarks>& page = MarksOf(path);
  if (!page) return std::nullopt;
  return page->encoding;
}

const std::optional<PageMarks>& EncodingMarks::MarksOf(const std::string& path) {
  if (const auto found = known_.find(path); found != known_.end()) return found->second;
  // Read on the window's thread: the reader looks for text decoded twice later.
  return known_.emplace(path, ReadPageMarks(path, false)).first->second;
}

void EncodingMarks::ForgetAll() {
  known_.clear();
  reader_.Stop();
  ScheduleRestart();
}

void EncodingMarks::SetPaused(bool paused) {
  paused_ = paused;
  if (paused_) {
    reader_.Stop();
    collect_.stop();
  } else {
    ScheduleRestart();
  }
}

void EncodingMarks::ScheduleRestart() {
  if (!paused_ && !restart_.isActive()) restart_.start();
}

bool EncodingMarks::InViewRead() const {
  const QRect view = list_->viewport()->rect();
  const QModelIndex top = list_->indexAt(view.topLeft());
  if (!top.isValid()) return true;
  const QModelIndex bottom = list_->indexAt(view.bottomLeft());
  const int last = bottom.isValid() ? bottom.row() : list_->count() - 1;
  for (int row = top.row(); row <= last; ++row) {
    const auto found = known_.find(list_->PathAt(row));
    if (found == known_.end() || !Complete(found->second)) return false;
  }
  return true;
}

void EncodingMarks::Restart() {
  if (paused_) return;
  TakeResults();
  const int count = list_->count();
  const QModelIndex top = list_->indexAt(list_->viewport()->rect().topLeft());
  const int first = top.isValid() ? top.row() : 0;
  std::vector<MarkJob> jobs;
  // From the first visible entry down to the end, then the ones above it.
  for (int i = 0; i < count; ++i) {
    const int row = (first + i) % count;
    std::string path = list_->PathAt(row);
    const auto found = known_.find(path);
    if (found != known_.end()) Show(row, found->second);
    if (found == known_.end() || !Complete(found->second)) jobs.push_back({row, std::move(path)});
  }
  reader_.Start(std::move(jobs));
  if (!reader_.Idle()) collect_.start();
}

void EncodingMarks::TakeResults() {
  for (MarkResult& result : reader_.Take()) {
    const auto& page = known_.insert_or_assign(std::move(result.path), result.page).first;
    // The list may have changed since; its restart shows the entries that moved.
    if (result.row < list_->count() && list_->PathAt(result.row) == page->first) {
      Show(result.row, page->second);
    }
  }
  if (reader_.Idle()) collect_.stop();
}

void EncodingMarks::ReadAll() {
  TakeResults();
  restart_.stop();
  reader_.Stop();
  collect_.stop();
  std::vector<int> rows;
  std::vector<std::string> paths;
  for (int row = 0; row < list_->count(); ++row) {
    std::string path = list_->PathAt(row);
    if (known_.contains(path)) continue;
    rows.push_back(row);
    paths.push_back(std::move(path));
  }
  // Read on worker threads, as the batch and the command line's check read
  // pages, each shown here as it comes in list order.
  ReadPageMarksInOrder(paths, [&](std::size_t i, std::optional<PageMarks>&& page) {
    const auto [known, fresh] = known_.emplace(paths[i], std::move(page));
    if (fresh) Show(rows[i], known->second);
  });
  // Text decoded twice is looked for in the background, as ever.
  ScheduleRestart();
}

bool EncodingMarks::AllRead() const {
  return !paused_ && !restart_.isActive() && reader_.Idle();
}

std::vector<std::string> EncodingMarks::MarkedPaths() const {
  std::vector<std::string> marked;
  for (std::string& path : list_->Paths()) {
    if (IsMarked(path)) marked.push_back(std::move(path));
  }
  return marked;
}

bool EncodingMarks::IsMarked(const std::string& path) const {
  const auto found = known_.find(path);
  return found != known_.end() && Contradicts(found->second);
}

QString EncodingMarks::Describe(const convert::PageEncoding& page) {
  const QString declared = page.declared ? QStringLiteral("объявлена %1").arg(DeclaredText(page))
                                         : QStringLiteral("не объявлена");
  return QStringLiteral("Кодировка: %1, по содержимому: %2")
      .arg(declared, ReadingText(page.found.reading));
}

void EncodingMarks::Show(int row, const std::optional<PageMarks>& page) {
  QListWidgetItem& item = *list_->item(row);
  const bool contradicts = Contradicts(page);
  const bool twice = HoldsDoubleDecoded(page);
  // Most pages carry no mark: an entry is touched only when its mark changes.
  if (!contradicts && !twice && item.data(Qt::DecorationRole).isNull()) return;
  QString tip = DisplayPath(list_->PathAt(row));
  if (contradicts) {
    tip += QStringLiteral("\nОбъявлена кодировка %1, а текст читается как %2")
               .arg(DeclaredText(page->encoding), ReadingText(page->encoding.found.reading));
  }
  if (twice) {
    tip += QStringLiteral("\nЕсть дважды перекодированный текст (участков: %1)")
               .arg(*page->double_decoded);
  }
  if (contradicts || twice) {
    // A contradiction spoils the whole page; text decoded twice, a part.
    item.setIcon(QApplication::style()->standardIcon(
        contradicts ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation));
  } else {
    item.setData(Qt::DecorationRole, QVariant());
  }
  item.setToolTip(tip);
}

}  // namespace ui
