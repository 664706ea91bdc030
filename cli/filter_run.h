// tarvolin-recode --to ENC -: one page from standard input to standard output.
#pragma once

#include <cstddef>
#include <ostream>

#include "cli/command_line.h"

namespace cli {

// Pieces of a page over the memory cap are cut at about this size.
inline constexpr std::size_t kFilterPiece = std::size_t{1} << 20;

// Converts the page read from in and writes it to out, as the batch would
// write the file, nothing written to disk. A page the batch skips comes out as
// it came in. A page over the cap is converted piece by piece, as its first
// 64 MiB declare; a fault met after output began ends the output there.
// Skips and errors go to err. Returns the exit status: 0, or 1 when the page
// was skipped or failed.
int RunFilter(const Options& options, int in, int out, std::ostream& err);

}  // namespace cli
