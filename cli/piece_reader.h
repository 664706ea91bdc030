// A page too long to hold whole, read and cut into pieces on a thread of its
// own while the pieces before are converted and written.
#pragma once

#include <cstddef>
#include <memory>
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
  // wait cut before the reading pauses. With head_size, the reading first
  // goes on into head until it holds that many bytes or the input ends, and
  // the pieces are cut from it as it comes: see Head.
  PieceReader(int in, std::string head, std::size_t piece_size, std::size_t capacity,
              std::size_t ready, std::size_t head_size = 0);
  // Stops reading without waiting for a read the input holds back (a pipe
  // whose writer pauses): the reading thread goes once that read returns.
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Sets how many pieces may wait from now on.
  void SetReady(std::size_t ready);
  // Stops reading and waits until the reading thread is gone, so that the
  // input may be read from elsewhere; where it then stands is unknown. Only
  // for input that never holds a read back, a file.
  void StopAndWait();

  // The next piece in order; nullopt after the last. Throws the FileError
  // reading or cutting met: a read error, or a piece over the capacity.
  std::optional<Piece> Next();

  // What the head read to head_size tells, once it is whole: kPending until
  // then (and for good when a read fails within it). A head that ends the
  // input short goes on to be cut; one holding a zero byte ends the reading
  // there, with nothing read past it.
  enum class HeadState { kPending, kWhole, kShort, kZeroByte };
  HeadState Head() const;
  // Waits until the head is judged or the reading ends, while as many
  // pieces as the head holds may wait cut.
  void WaitForHead();
  // The head's bytes, once the reading is stopped and waited for.
  std::string TakeHead();

 private:
  struct State;
  // Tells the reading thread to stop; true when it had already ended.
  bool Stop();

  std::shared_ptr<State> state_;
  bool may_stall_;  // the input is no file: a read may wait on a writer
  std::thread thread_;
};

}  // namespace cli
