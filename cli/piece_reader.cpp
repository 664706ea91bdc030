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

// Bytes read from the input: the head it began with, or room that, unlike a
// string's, is not zeroed before each read.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::string head) : head_(std::move(head)) {}

  std::string_view View() const {
    return head_.empty() ? std::string_view(room_.get(), size_) : std::string_view(head_);
  }
  // Starts over with carried, with room for most bytes after it.
  void Reset(std::string_view carried, std::size_t most) {
    head_ = std::string();
    if (carried.size() + most > capacity_) {
      capacity_ = carried.size() + most;
      room_.reset(new char[capacity_]);
      platform::AdviseHugePages(room_.get(), capacity_);
    }
    if (!carried.empty()) std::memcpy(room_.get(), carried.data(), carried.size());
    size_ = carried.size();
  }
  // Room left after the bytes held; the head has none.
  std::size_t Room() const { return head_.empty() ? capacity_ - size_ : 0; }
  // Reads once into the room, after the bytes held (which pieces handed on
  // may be reading); 0 at the end of the input.
  std::size_t ReadSomeFrom(int in) {
    const std::size_t got = platform::ReadSome(in, room_.get() + size_, Room());
    size_ += got;
    return got;
  }

 private:
  std::string head_;
  std::unique_ptr<char[]> room_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// A buffer no piece reads any longer, from those kept, or a new one kept with
// them: fresh memory costs the kernel's zeroing of every page.
std::shared_ptr<Buffer> FreeBuffer(std::vector<std::shared_ptr<Buffer>>& kept) {
  constexpr std::size_t kKept = 8;
  for (const std::shared_ptr<Buffer>& buffer : kept) {
    // Only this thread hands out buffers: once nobody else holds one,
    // nobody else can take it again.
    if (buffer.use_count() == 1) return buffer;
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
  State(int in, std::size_t piece_size, std::size_t capacity, std::size_t ready)
      : in(in), piece_size(piece_size), capacity(capacity), ready_limit(ready) {}

  void Run(std::string head);
  // Hands a piece on, waiting for room; false once stopped.
  bool Put(Piece piece);

  const int in;
  const std::size_t piece_size;
  const std::size_t capacity;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t ready_limit;
  std::deque<Piece> ready;
  bool done = false;  // no piece will follow those ready
  std::atomic<bool> stopping = false;
  std::exception_ptr failure;
};

PieceReader::PieceReader(int in, std::string head, std::size_t piece_size, std::size_t capacity,
                         std::size_t ready)
    : state_(std::make_shared<State>(in, piece_size, capacity, ready)),
      may_stall_(!platform::RegularFilePlace(in)) {
  thread_ = std::thread(
      [state = state_, head = std::move(head)]() mutable { state->Run(std::move(head)); });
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

bool PieceReader::State::Put(Piece piece) {
  std::unique_lock lock(mutex);
  changed.wait(lock, [this] { return ready.size() < ready_limit || stopping; });
  if (stopping) return false;
  ready.push_back(std::move(piece));
  lock.unlock();
  changed.notify_all();
  return true;
}

void PieceReader::State::Run(std::string head) {
  try {
    auto buffer = std::make_shared<Buffer>(std::move(head));
    std::vector<std::shared_ptr<Buffer>> spare;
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
        std::shared_ptr<Buffer> next = FreeBuffer(spare);
        next->Reset(left, std::max(kReadSize, try_at));
        buffer = std::move(next);
        offset = 0;
      }
      // Looked at before every read, so that a stopped reader reads nothing
      // more once the read it waits in returns. A read takes what the input
      // has: a pipe's writer may pause with pieces' worth already sent.
      if (stopping) break;
      ended = buffer->ReadSomeFrom(in) == 0;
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
