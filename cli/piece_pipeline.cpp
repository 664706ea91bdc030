#include "cli/piece_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "convert/page_pieces.h"
#include "platform/file_error.h"
#include "platform/stream_io.h"
#include "platform/stream_ring.h"

namespace cli {
namespace {

// The most one read asks for: the converting side sees bytes soon after
// they come.
constexpr std::size_t kReadSize = std::size_t{4} << 20;

// The stream as read so far, in a ring the reading thread fills ahead of the
// pieces. Shared with that thread, which may outlive the conversion when a
// pipe's writer holds its read back.
struct Stream {
  Stream(int in, std::shared_ptr<platform::StreamRing> ring) : in(in), ring(std::move(ring)) {}

  void Read();

  const int in;
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<platform::StreamRing> ring;
  std::uint64_t read = 0;      // bytes of the stream in the ring, from its start
  std::uint64_t released = 0;  // bytes before this are no longer needed
  bool ended = false;
  bool stopping = false;
  bool done = false;  // the reading thread has ended
  std::exception_ptr failure;
};

void Stream::Read() {
  std::unique_lock lock(mutex);
  try {
    for (;;) {
      changed.wait(lock, [&] { return stopping || read - released < ring->Size(); });
      if (stopping) break;
      // The ring is replaced by a larger one only while it is full, never
      // during a read.
      char* const at = ring->At(read);
      const std::size_t most = std::min<std::size_t>(
          kReadSize, ring->Size() - static_cast<std::size_t>(read - released));
      lock.unlock();
      const std::size_t got = platform::ReadSome(in, at, most);
      lock.lock();
      read += got;
      if (got == 0) ended = true;
      changed.notify_all();
      if (got == 0) break;
    }
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    failure = std::current_exception();
  }
  done = true;
  changed.notify_all();
}

struct Job {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool last = false;           // the rest of the page, cut nowhere
  bool over_capacity = false;  // no place to cut within the capacity
  std::string_view bytes;
  std::shared_ptr<platform::StreamRing> holder;  // keeps bytes
  std::string out;
  convert::SkipReason reason = convert::SkipReason::kNone;
  char32_t unwritable = 0;
  bool ends_in_text = true;
  std::exception_ptr failure;
  bool converted = false;
};

class Pipeline {
 public:
  Pipeline(const PipelineSetup& setup, int in, std::shared_ptr<Stream> stream)
      : setup_(setup),
        stream_(std::move(stream)),
        may_stall_(!platform::RegularFilePlace(in)),
        own_(setup.options, setup.declared),
        in_flight_limit_(static_cast<std::size_t>(setup.workers) + 2) {
    reader_ = std::thread([stream = stream_] { stream->Read(); });
    for (int w = 0; w < setup.workers; ++w) workers_.emplace_back([this] { Work(); });
  }
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  PipelineEnd Run(int out);

 private:
  enum class Cut { kCut, kNone, kNeedMore };

  void Work();
  // Cuts the next piece from cut_ at a candidate, without waiting.
  Cut CutAhead(std::unique_ptr<Job>& job);
  // Cuts the piece from start as PieceEnd does, waiting for bytes.
  std::unique_ptr<Job> CutExactly(std::uint64_t start);
  // Waits until more bytes came than seen (or the stream ended), making the
  // ring larger when it is full of bytes still needed.
  void WaitForMore(std::uint64_t seen);
  std::unique_ptr<Job> NewJob();
  void Dispatch(std::unique_ptr<Job> job);
  void WaitConverted(const Job& job);
  void Release(std::uint64_t upto);
  // Drops the pieces cut after the one being taken: those not yet begun at
  // once, those a worker converts once it is done with them.
  void Abandon();

  const PipelineSetup& setup_;
  std::shared_ptr<Stream> stream_;
  const bool may_stall_;
  convert::PieceConverter own_;  // for pieces cut again on this thread
  const std::size_t in_flight_limit_;
  std::thread reader_;
  std::vector<std::thread> workers_;

  std::mutex work_mutex_;
  std::condition_variable work_changed_;   // workers wait for a piece
  std::condition_variable job_converted_;  // this thread waits for one
  std::deque<Job*> waiting_;               // cut, not yet taken by a worker
  bool quitting_ = false;
  const Job* awaited_ = nullptr;  // the piece this thread waits for

  std::deque<std::unique_ptr<Job>> in_flight_;  // in page order
  std::vector<std::unique_ptr<Job>> spare_;
  std::vector<std::unique_ptr<Job>> abandoned_;  // still being converted

  std::uint64_t cut_ = 0;  // where the next piece begins
  bool all_cut_ = false;
  // For the piece from cut_: the size the ring must hold before a place is
  // looked for, and where that look goes on from.
  std::size_t try_at_ = 0;
  std::size_t looked_to_ = 0;
};

Pipeline::~Pipeline() {
  {
    const std::lock_guard lock(work_mutex_);
    quitting_ = true;
  }
  work_changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  bool done;
  {
    const std::lock_guard lock(stream_->mutex);
    stream_->stopping = true;
    done = stream_->done;
  }
  stream_->changed.notify_all();
  // A pipe's read may wait on its writer, which no stop cuts short: the
  // reading thread is left to go once that read returns, and reads no more.
  if (done || !may_stall_) {
    reader_.join();
  } else {
    reader_.detach();
  }
}

void Pipeline::Work() {
  convert::PieceConverter pieces(setup_.options, setup_.declared);
  std::unique_lock lock(work_mutex_);
  for (;;) {
    work_changed_.wait(lock, [&] { return quitting_ || !waiting_.empty(); });
    if (quitting_) return;
    Job* const job = waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    try {
      if (job->last) {
        job->reason = pieces.Convert(job->bytes, job->out);
        job->ends_in_text = true;
      } else {
        job->reason = pieces.ConvertCandidate(job->bytes, job->out, job->ends_in_text);
      }
      job->unwritable = pieces.Unwritable();
    } catch (...) {
      job->failure = std::current_exception();
    }
    lock.lock();
    job->converted = true;
    if (job == awaited_) job_converted_.notify_one();
  }
}

std::unique_ptr<Job> Pipeline::NewJob() {
  std::unique_ptr<Job> job;
  if (spare_.empty()) {
    job = std::make_unique<Job>();
  } else {
    job = std::move(spare_.back());
    spare_.pop_back();
  }
  std::string out = std::move(job->out);  // its room kept
  *job = Job{};
  job->out = std::move(out);
  return job;
}

void Pipeline::Dispatch(std::unique_ptr<Job> job) {
  if (job->over_capacity) {
    job->converted = true;
  } else {
    const std::lock_guard lock(work_mutex_);
    waiting_.push_back(job.get());
  }
  work_changed_.notify_one();
  in_flight_.push_back(std::move(job));
}

void Pipeline::WaitConverted(const Job& job) {
  std::unique_lock lock(work_mutex_);
  awaited_ = &job;
  job_converted_.wait(lock, [&] { return job.converted; });
  awaited_ = nullptr;
}

void Pipeline::Abandon() {
  const std::lock_guard lock(work_mutex_);
  const auto waiting = [&](const Job* job) {
    return std::find(waiting_.begin(), waiting_.end(), job) != waiting_.end();
  };
  for (std::unique_ptr<Job>& job : in_flight_) {
    if (job->converted || waiting(job.get())) {
      spare_.push_back(std::move(job));
    } else {
      abandoned_.push_back(std::move(job));
    }
  }
  in_flight_.clear();
  waiting_.clear();
  for (auto job = abandoned_.begin(); job != abandoned_.end();) {
    if ((*job)->converted) {
      spare_.push_back(std::move(*job));
      job = abandoned_.erase(job);
    } else {
      ++job;
    }
  }
}

void Pipeline::Release(std::uint64_t upto) {
  {
    // A dropped piece a worker still converts keeps its bytes from being
    // read over.
    const std::lock_guard lock(work_mutex_);
    for (auto job = abandoned_.begin(); job != abandoned_.end();) {
      if ((*job)->converted) {
        spare_.push_back(std::move(*job));
        job = abandoned_.erase(job);
      } else {
        upto = std::min(upto, (*job)->start);
        ++job;
      }
    }
  }
  {
    const std::lock_guard lock(stream_->mutex);
    stream_->released = upto;
  }
  stream_->changed.notify_all();
}

void Pipeline::WaitForMore(std::uint64_t seen) {
  Stream& s = *stream_;
  std::unique_lock lock(s.mutex);
  for (;;) {
    if (s.read > seen || s.ended) return;
    if (s.failure) std::rethrow_exception(s.failure);
    if (s.read - s.released == s.ring->Size()) {
      // Full of bytes still needed (a piece that finds no place to end):
      // the bytes move to a ring twice the size. Pieces handed on still read
      // the old one, which they keep.
      std::shared_ptr<platform::StreamRing> larger = platform::StreamRing::Make(2 * s.ring->Size());
      if (!larger) throw platform::FileError("Cannot read standard input", ENOMEM);
      std::memcpy(larger->At(s.released), s.ring->At(s.released),
                  static_cast<std::size_t>(s.read - s.released));
      s.ring = std::move(larger);
      s.changed.notify_all();
    }
    s.changed.wait(lock);
  }
}

Pipeline::Cut Pipeline::CutAhead(std::unique_ptr<Job>& job) {
  std::uint64_t read;
  bool ended;
  std::shared_ptr<platform::StreamRing> ring;
  {
    const std::lock_guard lock(stream_->mutex);
    read = stream_->read;
    ended = stream_->ended;
    ring = stream_->ring;
  }
  const auto left = static_cast<std::size_t>(read - cut_);
  if (left == 0) return ended ? Cut::kNone : Cut::kNeedMore;
  const std::string_view bytes(ring->At(cut_), left);
  const std::size_t piece = setup_.piece_size;
  // Looked for once this much is left uncut, as PieceEnd's reader does: the
  // rest of a page shorter than that is its last piece.
  if (try_at_ == 0) try_at_ = piece + piece / 4;
  std::size_t end = std::string_view::npos;
  if (left >= try_at_) {
    end = convert::PieceEndCandidate(bytes, std::max(piece, looked_to_));
    // A "<" in the last two bytes is looked at again once more came.
    if (end == std::string_view::npos) looked_to_ = left - 2;
  }
  job = NewJob();
  job->start = cut_;
  job->holder = ring;
  if (end == std::string_view::npos) {
    if (ended) {
      end = left;
      job->last = true;
    } else if (left > setup_.capacity) {
      job->over_capacity = true;
      end = 0;
    } else {
      spare_.push_back(std::move(job));
      return Cut::kNeedMore;
    }
  }
  job->end = cut_ + end;
  job->bytes = bytes.substr(0, end);
  cut_ = job->end;
  all_cut_ = job->last || job->over_capacity;
  try_at_ = 0;
  looked_to_ = 0;
  return Cut::kCut;
}

std::unique_ptr<Job> Pipeline::CutExactly(std::uint64_t start) {
  const std::size_t piece = setup_.piece_size;
  const std::size_t first_try = piece + piece / 4;
  std::size_t try_at = first_try;
  std::unique_ptr<Job> job = NewJob();
  job->start = start;
  for (;;) {
    std::uint64_t read;
    bool ended;
    {
      const std::lock_guard lock(stream_->mutex);
      read = stream_->read;
      ended = stream_->ended;
      job->holder = stream_->ring;
    }
    const auto left = static_cast<std::size_t>(read - start);
    const std::string_view bytes(job->holder->At(start), left);
    std::size_t end = std::string_view::npos;
    if (left >= try_at) {
      end = convert::PieceEnd(bytes, piece);
      if (end == std::string_view::npos) try_at = left + std::max(piece, left / 2);
    }
    if (end == std::string_view::npos && ended) {
      end = left;
      job->last = true;
    }
    if (end != std::string_view::npos) {
      job->end = start + end;
      job->bytes = bytes.substr(0, end);
      return job;
    }
    if (left > setup_.capacity) platform::ThrowOverCapacity();
    WaitForMore(read);
  }
}

PipelineEnd Pipeline::Run(int out) {
  bool asked = false;
  for (;;) {
    while (!all_cut_ && in_flight_.size() < in_flight_limit_) {
      std::unique_ptr<Job> job;
      const Cut cut = CutAhead(job);
      if (cut == Cut::kNone) {
        all_cut_ = true;
      } else if (cut == Cut::kNeedMore) {
        if (!in_flight_.empty()) break;  // a piece is taken meanwhile
        std::uint64_t read;
        {
          const std::lock_guard lock(stream_->mutex);
          read = stream_->read;
        }
        WaitForMore(read);
      } else {
        Dispatch(std::move(job));
      }
    }
    if (in_flight_.empty()) {
      // A read that failed before any piece: told in its turn, like a piece.
      const std::lock_guard lock(stream_->mutex);
      if (stream_->failure) std::rethrow_exception(stream_->failure);
      return {};
    }
    std::unique_ptr<Job> job = std::move(in_flight_.front());
    in_flight_.pop_front();
    WaitConverted(*job);
    if (!asked) {
      asked = true;
      if (setup_.may_write && !setup_.may_write()) return {.held_back = true};
    }
    if (job->over_capacity) platform::ThrowOverCapacity();
    if (job->failure) std::rethrow_exception(job->failure);
    if (!job->ends_in_text) {
      // Cut where the markup goes on past the end: the pieces after it are
      // cut anew from where this one ends once cut again.
      Abandon();
      const std::uint64_t start = job->start;
      spare_.push_back(std::move(job));
      job = CutExactly(start);
      job->reason = own_.Convert(job->bytes, job->out);
      job->unwritable = own_.Unwritable();
      cut_ = job->end;
      all_cut_ = job->last;
      try_at_ = 0;
      looked_to_ = 0;
    }
    if (job->reason != convert::SkipReason::kNone) {
      return {.reason = job->reason, .unwritable = job->unwritable};
    }
    platform::WriteOut(out, job->out);
    job->holder.reset();
    Release(in_flight_.empty() ? cut_ : in_flight_.front()->start);
    spare_.push_back(std::move(job));
  }
}

}  // namespace

std::optional<PipelineEnd> ConvertInParallel(const PipelineSetup& setup, int in, std::string& head,
                                             int out) {
  const std::size_t in_flight = static_cast<std::size_t>(setup.workers) + 2;
  const std::size_t room =
      (setup.ring_size != 0 ? setup.ring_size
                            : std::max<std::size_t>(std::size_t{16} << 20,
                                                    (in_flight + 4) * (setup.piece_size * 5 / 4))) +
      head.size();
  std::shared_ptr<platform::StreamRing> ring = platform::StreamRing::Make(room);
  if (!ring) return std::nullopt;
  if (!head.empty()) std::memcpy(ring->At(0), head.data(), head.size());
  auto stream = std::make_shared<Stream>(in, std::move(ring));
  stream->read = head.size();
  head = std::string();
  Pipeline pipeline(setup, in, std::move(stream));
  return pipeline.Run(out);
}

}  // namespace cli
