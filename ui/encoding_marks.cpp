#include "ui/encoding_marks.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/freed_memory.h"
#include "ui/encoding_names.h"
#include "ui/entry_marks.h"
#include "ui/file_list_box.h"
#include "ui/win1251_codec.h"

namespace ui {
namespace {

// How often results are taken over from the reader: a batch of marks at a
// time, often enough to watch them fill in.
constexpr int kCollectMs = 40;

// How many jobs the reader is handed at a time, and below how many waiting it
// is handed more: enough to keep it busy between two collections.
constexpr std::size_t kFeedJobs = 2048;
constexpr std::size_t kFeedBelow = kFeedJobs / 2;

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

std::optional<convert::PageEncoding> EncodingMarks::Of(int row) {
  const std::optional<PageMarks> page = MarksOf(row);
  if (!page) return std::nullopt;
  return page->encoding;
}

std::optional<PageMarks> EncodingMarks::MarksOf(int row) {
  FileListModel& entries = list_->Entries();
  if (entries.Known(row).Read()) return entries.Known(row).Page();
  // Read on the window's thread: the reader looks for text decoded twice later.
  std::optional<PageMarks> page = ReadPageMarks(list_->PathAt(row), false);
  entries.SetKnown(row, PackedMarks(page));
  return page;
}

void EncodingMarks::Know(int row, const std::optional<PageMarks>& page) {
  list_->Entries().SetKnown(row, PackedMarks(page));
  list_->Entries().ShowMarks(row, page);
}

void EncodingMarks::ForgetAll() {
  list_->Entries().ForgetKnown();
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
    if (!list_->Entries().Known(row).Complete()) return false;
  }
  return true;
}

void EncodingMarks::Restart() {
  if (paused_) return;
  TakeResults();
  const QModelIndex top = list_->indexAt(list_->viewport()->rect().topLeft());
  // From the first visible entry down to the end, then the ones above it.
  feed_first_ = top.isValid() ? top.row() : 0;
  feed_count_ = list_->count();
  fed_ = 0;
  reader_.Start({});
  Feed();
}

void EncodingMarks::Feed() {
  // A list changed since the restart is gone over again by the next one.
  if (feed_count_ != list_->count()) return;
  std::vector<MarkJob> jobs;
  while (fed_ < feed_count_ && jobs.size() < kFeedJobs) {
    const int row = (feed_first_ + fed_) % feed_count_;
    ++fed_;
    const PackedMarks& known = list_->Entries().Known(row);
    if (!known.Complete()) {
      jobs.push_back({row, list_->PathAt(row)});
    } else {
      // An entry may still show the mark of what its page was before.
      list_->Entries().ShowMarks(row, known.Page());
    }
  }
  reader_.Add(std::move(jobs));
  if (!reader_.Idle()) collect_.start();
}

void EncodingMarks::TakeResults() {
  for (MarkResult& result : reader_.Take()) {
    // The list may have changed since; its restart reads the entries that moved.
    if (result.row < list_->count() && list_->PathAt(result.row) == result.path) {
      Know(result.row, result.page);
    }
  }
  if (!paused_ && !restart_.isActive() && reader_.Waiting() < kFeedBelow) Feed();
  if (reader_.Idle() && collect_.isActive()) {
    collect_.stop();
    // Reading a long list's pages on the reader's threads leaves much memory
    // freed there.
    if (AllRead()) platform::ReturnFreedMemory();
  }
}

void EncodingMarks::ReadAll() {
  TakeResults();
  restart_.stop();
  reader_.Stop();
  collect_.stop();
  std::vector<int> rows;
  for (int row = 0; row < list_->count(); ++row) {
    if (!list_->Entries().Known(row).Read()) rows.push_back(row);
  }
  // Read on worker threads, as the batch and the command line's check read
  // pages, each shown here as it comes in list order.
  ReadPageMarksInOrder(
      rows.size(), [&](std::size_t i) { return list_->PathAt(rows[i]); },
      [&](std::size_t i, std::optional<PageMarks>&& page) { Know(rows[i], page); });
  // Text decoded twice is looked for in the background, as ever.
  ScheduleRestart();
}

bool EncodingMarks::AllRead() const {
  return !paused_ && !restart_.isActive() && reader_.Idle() && fed_ == feed_count_ &&
         feed_count_ == list_->count();
}

std::vector<int> EncodingMarks::MarkedRows() const {
  std::vector<int> marked;
  for (int row = 0; row < list_->count(); ++row) {
    const PackedMarks& known = list_->Entries().Known(row);
    if (known.Read() && Contradicts(known.Page())) marked.push_back(row);
  }
  return marked;
}

QString EncodingMarks::Describe(const convert::PageEncoding& page) {
  const QString declared = page.declared ? QStringLiteral("объявлена %1").arg(DeclaredText(page))
                                         : QStringLiteral("не объявлена");
  return QStringLiteral("Кодировка: %1, по содержимому: %2")
      .arg(declared, ReadingText(page.found.reading));
}

}  // namespace ui
