#include "cli/piece_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "convert/page_pieces.h"
#include "platform/file_error.h"
#include "platform/large_buffer.h"
#include "platform/stream_io.h"

namespace cli {
namespace {

// Input is read this much at a time; what is left uncut moves to the next
// buffer, so a read takes several pieces' worth.
constexpr std::size_t kReadSize = std::size_t{8} << 20;
// A stop is seen between reads of this much.
constexpr std::size_t kReadStep = std::size_t{1} << 20;

}  // namespace

// Bytes read from the input: the head it began with, or room that, unlike a
// string's, is not zeroed before each read.
class PieceReader::Buffer {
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
    std::memcpy(room_.get(), carried.data(), carried.size());
    size_ = carried.size();
  }
  // Reads up to most bytes after those held (Reset made room for them).
  std::size_t ReadFrom(int in, std::size_t most) {
    const std::size_t got = platform::ReadInto(in, room_.get() + size_, most);
    size_ += got;
    return got;
  }

 private:
  std::string head_;
  std::unique_ptr<char[]> room_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

namespace {

// A buffer no piece reads any longer, from those kept, or a new one kept with
// them: fresh memory costs the kernel's zeroing of every page.
template <class Buffer>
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

PieceReader::PieceReader(int in, std::string head, std::size_t piece_size, std::size_t capacity,
                         std::size_t ready)
    : in_(in), piece_size_(piece_size), capacity_(capacity), ready_limit_(ready) {
  thread_ = std::thread([this, head = std::move(head)]() mutable { Run(std::move(head)); });
}

void PieceReader::SetReady(std::size_t ready) {
  {
    const std::lock_guard lock(mutex_);
    ready_limit_ = ready;
  }
  changed_.notify_all();
}

void PieceReader::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

PieceReader::~PieceReader() {
  Stop();
}

bool PieceReader::ReadOn(Buffer& buffer) {
  for (std::size_t read = 0; read < kReadSize; read += kReadStep) {
    if (stopping_) break;
    // Short only at the end of the input.
    if (buffer.ReadFrom(in_, kReadStep) < kReadStep) return true;
  }
  return false;
}

std::optional<Piece> PieceReader::Next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty() || done_; });
  if (!ready_.empty()) {
    Piece piece = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return piece;
  }
  if (failure_) std::rethrow_exception(failure_);
  return std::nullopt;
}

bool PieceReader::Put(Piece piece) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ready_.size() < ready_limit_ || stopping_; });
  if (stopping_) return false;
  ready_.push_back(std::move(piece));
  lock.unlock();
  changed_.notify_all();
  return true;
}

void PieceReader::Run(std::string head) {
  try {
    auto buffer = std::make_shared<Buffer>(std::move(head));
    std::vector<std::shared_ptr<Buffer>> spare;
    std::size_t offset = 0;
    bool ended = false;
    for (;;) {
      const std::string_view left = buffer->View().substr(offset);
      if (left.empty() && ended) break;
      Piece piece;
      std::size_t end = std::string_view::npos;
      // A piece is cut where enough follows it that the cut is rarely
      // looked for twice.
      if (left.size() >= piece_size_ + piece_size_ / 4) {
        piece.metas.emplace();
        end = convert::PieceEnd(left, piece_size_, &*piece.metas);
      }
      if (end == std::string_view::npos && ended) {
        end = left.size();
        piece.metas.reset();  // found by the conversion, on the whole rest
      }
      if (end == std::string_view::npos) {
        if (left.size() > capacity_) platform::ThrowOverCapacity();
        // The rest moves to a buffer of its own: pieces handed on still
        // read the old one.
        std::shared_ptr<Buffer> next = FreeBuffer(spare);
        next->Reset(left, kReadSize);
        ended = ReadOn(*next);
        if (stopping_) return;
        buffer = std::move(next);
        offset = 0;
        continue;
      }
      piece.bytes = left.substr(0, end);
      piece.holder = buffer;
      offset += end;
      if (!Put(std::move(piece))) return;
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
}

}  // namespace cli
