#include "cli/piece_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "convert/page_pieces.h"
#include "platform/file_error.h"
#include "platform/large_buffer.h"
#include "platform/stream_io.h"

namespace cli {
namespace {

// Each buffer has room for this much input after what it carries over from
// the last: several pieces' worth.
constexpr std::size_t kReadSize = std::size_t{8} << 20;

// Bytes read from the input: the head it began with, which the reading may go
// on into, or room that, unlike a string's, is not zeroed before each read.
class Buffer {
 public:
  Buffer() = default;
  // head_size: how long the head may grow; it never moves meanwhile, as
  // pieces handed on read it.
  Buffer(std::string head, std::size_t head_size)
      : head_(std::move(head)),
        holds_head_(true),
        filled_(head_.size()),
        head_size_(std::max(head_size, head_.size())) {
    head_.reserve(head_size_);
  }

  std::string_view View() const {
    return holds_head_ ? std::string_view(head_.data(), filled_) : std::string_view(room_, size_);
  }
  // Starts over with carried, with room for most bytes after it. The head's
  // memory, touched already, serves as room once its pieces are done.
  void Reset(std::string_view carried, std::size_t most) {
    if (holds_head_) {
      holds_head_ = false;
      head_.resize(filled_);
      room_ = head_.data();
      capacity_ = head_.size();
    }
    if (carried.size() + most > capacity_) {
      head_ = std::string();
      capacity_ = carried.size() + most;
      owned_.reset(new char[capacity_]);
      room_ = owned_.get();
      platform::AdviseHugePages(room_, capacity_);
    }
    if (!carried.empty()) std::memcpy(room_, carried.data(), carried.size());
    size_ = carried.size();
  }
  // Room left after the bytes held.
  std::size_t Room() const { return holds_head_ ? head_size_ - filled_ : capacity_ - size_; }
  // Reads once into the room, after the bytes held (which pieces handed on
  // may be reading); 0 at the end of the input.
  std::size_t ReadSomeFrom(int in) {
    if (holds_head_) {
      // The head is zeroed a step ahead of the reading, once: zeroing it
      // all first would touch its fresh memory while a pipe's writer waits.
      constexpr std::size_t kStep = std::size_t{1} << 20;
      if (filled_ == head_.size()) head_.resize(std::min(head_size_, filled_ + kStep));
      const std::size_t got =
          platform::ReadSome(in, head_.data() + filled_, head_.size() - filled_);
      filled_ += got;
      return got;
    }
    const std::size_t got = platform::ReadSome(in, room_ + size_, Room());
    size_ += got;
    return got;
  }
  // The head's bytes, once nobody reads them any longer.
  std::string TakeHead() {
    head_.resize(filled_);
    return std::move(head_);
  }

 private:
  std::string head_;
  bool holds_head_ = false;
  std::size_t filled_ = 0;     // of head_, whose bytes after are zeroes
  std::size_t head_size_ = 0;  // the most head_ may hold
  std::unique_ptr<char[]> owned_;
  char* room_ = nullptr;  // in head_ or owned_
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// A buffer no piece reads any longer, from those kept, or a new one kept with
// them: fresh memory costs the kernel's zeroing of every page. The first
// buffer, the head, is held once more by the reader, for TakeHead.
std::shared_ptr<Buffer> FreeBuffer(std::vector<std::shared_ptr<Buffer>>& kept,
                                   const std::shared_ptr<Buffer>& first) {
  constexpr std::size_t kKept = 8;
  for (const std::shared_ptr<Buffer>& buffer : kept) {
    // Only this thread hands out buffers: once nobody else holds one,
    // nobody else can take it again.
    if (buffer.use_count() == (buffer == first ? 2 : 1)) return buffer;
  }
  auto fresh = std::make_shared<Buffer>();
  if (kept.size() < kKept) kept.push_back(fresh);
  return fresh;
}

}  // namespace

// What the reading thread shares with the converting one. The thread holds
// its own reference, so that it may outlive the reader when a stop cannot
// wait for it.
struct PieceReader::State {
  State(int in, std::size_t piece_size, std::size_t capacity, std::size_t ready,
        std::shared_ptr<Buffer> first, std::size_t head_size)
      : in(in),
        piece_size(piece_size),
        capacity(capacity),
        head_size(head_size),
        ready_limit(ready),
        first(std::move(first)) {}

  void Run();
  // Hands a piece on, waiting for room; false once stopped.
  bool Put(Piece piece);

  const int in;
  const std::size_t piece_size;
  const std::size_t capacity;
  const std::size_t head_size;  // 0: the head was read whole
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::size_t ready_limit;
  std::deque<Piece> ready;
  bool done = false;  // no piece will follow those ready
  std::atomic<bool> stopping = false;
  std::exception_ptr failure;
  HeadState head_state = HeadState::kPending;
  const std::shared_ptr<Buffer> first;  // the head
};

PieceReader::PieceReader(int in, std::string head, std::size_t piece_size, std::size_t capacity,
                         std::size_t ready, std::size_t head_size)
    : state_(std::make_shared<State>(in, piece_size, capacity, ready,
                                     std::make_shared<Buffer>(std::move(head), head_size),
                                     head_size)),
      may_stall_(!platform::RegularFilePlace(in)) {
  thread_ = std::thread([state = state_] { state->Run(); });
}

PieceReader::~PieceReader() {
  if (!thread_.joinable()) return;
  // A file's reads return at once. A pipe's may wait on its writer, which
  // no stop can cut short: the thread is left to go once that read returns,
  // and reads no more.
  if (Stop() || !may_stall_) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool PieceReader::Stop() {
  bool done;
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    done = state_->done;
  }
  state_->changed.notify_all();
  return done;
}

void PieceReader::SetReady(std::size_t ready) {
  {
    const std::lock_guard lock(state_->mutex);
    state_->ready_limit = ready;
  }
  state_->changed.notify_all();
}

void PieceReader::StopAndWait() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

std::optional<Piece> PieceReader::Next() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [this] { return !state_->ready.empty() || state_->done; });
  if (!state_->ready.empty()) {
    Piece piece = std::move(state_->ready.front());
    state_->ready.pop_front();
    lock.unlock();
    state_->changed.notify_all();
    return piece;
  }
  if (state_->failure) std::rethrow_exception(state_->failure);
  return std::nullopt;
}

PieceReader::HeadState PieceReader::Head() const {
  const std::lock_guard lock(state_->mutex);
  return state_->head_state;
}

void PieceReader::WaitForHead() {
  std::unique_lock lock(state_->mutex);
  const std::size_t ready = state_->ready_limit;
  // Each piece but the last holds at least piece_size bytes.
  state_->ready_limit = std::max(ready, state_->head_size / state_->piece_size + 2);
  lock.unlock();
  state_->changed.notify_all();
  lock.lock();
  state_->changed.wait(
      lock, [this] { return state_->head_state != HeadState::kPending || state_->done; });
  state_->ready_limit = ready;
}

std::string PieceReader::TakeHead() {
  StopAndWait();
  return state_->first->TakeHead();
}

bool PieceReader::State::Put(Piece piece) {
  std::unique_lock lock(mutex);
  changed.wait(lock, [this] { return ready.size() < ready_limit || stopping; });
  if (stopping) return false;
  ready.push_back(std::move(piece));
  lock.unlock();
  changed.notify_all();
  return true;
}

void PieceReader::State::Run() {
  try {
    std::shared_ptr<Buffer> buffer = first;
    // While the head comes, each read is looked over for a zero byte.
    bool watching = head_size > 0;
    bool zero_byte = false;
    std::size_t looked = 0;
    std::vector<std::shared_ptr<Buffer>> spare = {first};
    std::size_t offset = 0;
    bool ended = false;
    // A cut is looked for once this much is left uncut: enough that it is
    // rarely looked for twice, and after a miss, much more, so that a long
    // stretch without a place to cut is not scanned over and over.
    const std::size_t first_try = piece_size + piece_size / 4;
    std::size_t try_at = first_try;
    for (;;) {
      const std::string_view left = buffer->View().substr(offset);
      if (left.empty() && ended) break;
      Piece piece;
      std::size_t end = std::string_view::npos;
      if (left.size() >= try_at) {
        piece.metas.emplace();
        end = convert::PieceEnd(left, piece_size, &*piece.metas);
        if (end == std::string_view::npos)
          try_at = left.size() + std::max(piece_size, left.size() / 2);
      }
      if (end == std::string_view::npos && ended) {
        end = left.size();
        piece.metas.reset();  // found by the conversion, on the whole rest
      }
      if (end != std::string_view::npos) {
        piece.bytes = left.substr(0, end);
        piece.holder = buffer;
        offset += end;
        try_at = first_try;
        if (!Put(std::move(piece))) break;
        continue;
      }
      if (left.size() > capacity) platform::ThrowOverCapacity();
      if (buffer->Room() == 0) {
        // The rest moves to a buffer of its own: pieces handed on still
        // read the old one.
        std::shared_ptr<Buffer> next = FreeBuffer(spare, first);
        next->Reset(left, std::max(kReadSize, try_at));
        buffer = std::move(next);
        offset = 0;
      }
      // Looked at before every read, so that a stopped reader reads nothing
      // more once the read it waits in returns. A read takes what the input
      // has: a pipe's writer may pause with pieces' worth already sent.
      if (stopping) break;
      ended = buffer->ReadSomeFrom(in) == 0;
      if (watching) {
        const std::string_view came = buffer->View().substr(looked);
        zero_byte = zero_byte || std::memchr(came.data(), '\0', came.size()) != nullptr;
        looked += came.size();
        if (ended || looked == head_size) {
          const HeadState judged = ended       ? HeadState::kShort
                                   : zero_byte ? HeadState::kZeroByte
                                               : HeadState::kWhole;
          {
            const std::lock_guard lock(mutex);
            head_state = judged;
          }
          changed.notify_all();
          watching = false;
          if (judged == HeadState::kZeroByte) break;  // passed through as it came
        }
      }
    }
  } catch (...) {
    const std::lock_guard lock(mutex);
    failure = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
}

}  // namespace cli
