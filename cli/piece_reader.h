// A page too long to hold whole, read and cut into pieces on a thread of its
// own while the pieces before are converted and written.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "convert/page/declarations.h"

namespace cli {

struct Piece {
  std::shared_ptr<const void> holder;  // keeps bytes
  std::string_view bytes;
  // The metas before the cut, found while cutting; the last piece has none.
  std::optional<convert::MetaFinder> metas;
};

class PieceReader {
 public:
  // head: the page's start, already read from in. ready: how many pieces may
  // wait cut before the reading pauses.
  PieceReader(int in, std::string head, std::size_t piece_size, std::size_t capacity,
              std::size_t ready);
  // Sets how many pieces may wait from now on.
  void SetReady(std::size_t ready);
  // Stops reading, with pieces left or not; where the input then stands is
  // unknown.
  void Stop();
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // The next piece in order; nullopt after the last. Throws the FileError
  // reading or cutting met: a read error, or a piece over the capacity.
  std::optional<Piece> Next();

 private:
  void Run(std::string head);
  // Hands a piece on, waiting for room; false once stopped.
  bool Put(Piece piece);
  class Buffer;
  // Reads on into buffer; true at the end of the input.
  bool ReadOn(Buffer& buffer);

  const int in_;
  const std::size_t piece_size_;
  const std::size_t capacity_;
  std::size_t ready_limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> ready_;
  bool done_ = false;  // no piece will follow those ready
  std::atomic<bool> stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace cli
