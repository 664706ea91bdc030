// A page too long to hold whole, converted on worker threads while a thread
// of its own reads it ahead. A piece is first cut where a tag opens a line
// (PieceEndCandidate), without reading the markup before; the worker that
// converts it reads the markup and tells whether that place stands in plain
// text. Where it does not, the piece is cut again as PieceEnd cuts it and
// the pieces after it are cut anew, so every piece written is the one the
// markup walk cuts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "convert/batch.h"

namespace cli {

struct PipelineEnd {
  // Why the conversion gave up on a piece, after those before it were out.
  convert::SkipReason reason = convert::SkipReason::kNone;
  char32_t unwritable = 0;  // for kNoEscapeFits
  bool held_back = false;   // may_write said no: nothing was written
};

struct PipelineSetup {
  convert::RunOptions options;
  std::optional<convert::Charset> declared;
  std::size_t piece_size;
  std::size_t capacity;  // the longest a piece may be
  int workers;
  // The room the stream is read into at first; 0 chooses it from the pieces
  // in hand. It grows when a piece finds no place to end within it.
  std::size_t ring_size = 0;
  // Asked once, before anything is written or a failure is told: false
  // stops the conversion with nothing written.
  std::function<bool()> may_write = nullptr;
};

// Converts the page read from in, head (already read from it, and emptied
// once taken) first, and writes the pieces to out in order. nullopt when the
// system offers no room of the kind the reading needs: nothing is read or
// written then, and head is left as it was. Throws
// FileError for a read or write that fails and for a piece over the
// capacity, once the pieces before it are out.
std::optional<PipelineEnd> ConvertInParallel(const PipelineSetup& setup, int in, std::string& head,
                                             int out);

}  // namespace cli
