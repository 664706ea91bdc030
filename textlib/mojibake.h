// Text that was decoded twice ("mojibake"): Russian written in one encoding,
// read back in another and saved again, so that "Привет" shows as
// "РџСЂРёРІРµС‚" (UTF-8 read as Windows-1251), "Ð¿Ñ€Ð¸Ð²ÐµÑ‚" (UTF-8 read as
// Windows-1252) or "рТЙЧЕФ" (KOI8-R read as Windows-1251). Found run by run, so
// a page with one damaged paragraph is repaired there only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "textlib/encodings.h"

namespace textlib {

// How a run was damaged: its characters were written in `written` and read
// back as `read` (encoding labels as --check prints them).
struct Misreading {
  std::string_view written;
  std::string_view read;
};

// One damaged run of a text, as code-point offsets, and what it read before.
struct DamagedRun {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::u32string repaired;
  Misreading how;
};

// The damaged runs of text in order, none overlapping. A run is taken only
// when its repair round-trips exactly (damaging the repair again gives the run
// back) and reads as far likelier Russian than the run does; a lone
// typographic sign (a dash, quotes, a no-break space) decoded twice from UTF-8
// is taken too. Markup delimiters and line breaks end a run.
std::vector<DamagedRun> FindDoubleDecoded(std::u32string_view text);

// The same for the bytes of an 8-bit page read through its table, a
// character a byte (offsets are the bytes'), as on the text decoded; only the
// stretches that may hold damage are decoded.
std::vector<DamagedRun> FindDoubleDecoded(std::string_view bytes, const CodeTable& table);

// text with every run replaced by its repair.
std::u32string Repaired(std::u32string_view text, const std::vector<DamagedRun>& runs);

}  // namespace textlib
