#include "ui/mark_reader.h"

#include "convert/batch_runner.h"
#include "platform/in_order_pool.h"

#include <exception>
#include <utility>

#include "convert/batch.h"
#include "convert/page/double_decoded.h"
#include "ui/worker_jobs.h"

namespace ui {

std::optional<PageMarks> ReadPageMarks(const std::string& path, bool look_for_double_decoded) {
  try {
    convert::Document doc;
    if (convert::LoadPage(path, doc) == convert::SkipReason::kNone) {
      PageMarks marks{convert::EncodingOfPage(doc), std::nullopt};
      // Looking holds the text four times over as characters: past this the
      // list's readers would take gigabytes, so a longer page gets no such
      // mark (the batch's repair still reads it).
      constexpr std::size_t kLookedThrough = std::size_t{16} << 20;
      if (!look_for_double_decoded || doc.Text().size() > kLookedThrough) return marks;
      const std::optional<convert::Charset> read = convert::SourceOf(marks.encoding).from;
      // A UTF-16 page's bytes are text only once decoded.
      const bool utf16 = read == convert::Charset::kUtf16Le || read == convert::Charset::kUtf16Be;
      marks.double_decoded =
          read && !utf16 ? convert::ReadDoubleDecodedRuns(doc.Text(), *read, doc.Kind()).size() : 0;
      return marks;
    }
  } catch (const std::exception&) {
    // An unreadable page has no mark; the batch reports it when it runs.
  }
  return std::nullopt;
}

namespace {

// Two readers: one waits for the disk while the other detects; more would only
// take the processor from the window.
constexpr int kReaders = 2;

}  // namespace

MarkReader::MarkReader() {
  for (int i = 0; i < kReaders; ++i) threads_.emplace_back([this] { Run(); });
}

MarkReader::~MarkReader() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void MarkReader::Start(std::vector<MarkJob> jobs) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
  }
  wake_.notify_all();
}

void MarkReader::Add(std::vector<MarkJob> jobs) {
  if (jobs.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    jobs_.insert(jobs_.end(), std::make_move_iterator(jobs.begin()),
                 std::make_move_iterator(jobs.end()));
  }
  wake_.notify_all();
}

std::size_t MarkReader::Waiting() const {
  const std::lock_guard lock(mutex_);
  return jobs_.size();
}

void MarkReader::Stop() {
  const std::lock_guard lock(mutex_);
  ++generation_;
  results_.clear();
  jobs_.clear();
}

std::vector<MarkResult> MarkReader::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

bool MarkReader::Idle() const {
  const std::lock_guard lock(mutex_);
  return reading_ == 0 && jobs_.empty() && results_.empty();
}

void MarkReader::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) return;
    MarkJob job = std::move(jobs_.front());
    jobs_.pop_front();
    const std::uint64_t generation = generation_;
    ++reading_;
    lock.unlock();
    std::optional<PageMarks> page = ReadPageMarks(job.path, true);
    lock.lock();
    --reading_;
    // A page read before a stop may have changed on disk meanwhile.
    if (generation == generation_) results_.push_back({job.row, std::move(job.path), page});
  }
}

void ReadPageMarksInOrder(
    std::size_t count, const std::function<std::string(std::size_t)>& path,
    const std::function<void(std::size_t, std::optional<PageMarks>&&)>& take) {
  platform::RunInOrder<std::optional<PageMarks>>(
      count, ui::WorkerJobs(), [&](std::size_t i, int) { return ReadPageMarks(path(i), false); },
      take, [] { return false; });
}

}  // namespace ui
