// A page too long to hold whole, converted piece by piece as it streams by:
// each piece ends before a tag that opens a line in plain text, so no piece
// splits a character, a line break or a markup context, and every piece reads
// as it would within the whole page.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/batch.h"
#include "convert/page/declarations.h"
#include "textlib/byte_maps.h"

namespace convert {

// Where a piece of raw page bytes beginning at 0 (in plain text) may end: the
// first place at or after at_least where a tag opens a line in plain text.
// npos when raw holds none.
// With metas, the "<"s before it are offered to metas on the way.
std::size_t PieceEnd(std::string_view raw, std::size_t at_least, MetaFinder* metas = nullptr);

// The first place at or after at_least where a tag opens a line, in plain
// text or not: where PieceEnd would end the piece, if that place proves to
// stand in plain text. npos when raw holds none.
std::size_t PieceEndCandidate(std::string_view raw, std::size_t at_least);

// Converts the pieces of one page in order, as the whole page would be
// converted had it declared declared (what its head declares).
class PieceConverter {
 public:
  PieceConverter(const RunOptions& options, std::optional<Charset> declared);

  // The piece in out, its line breaks as the settings say, converted when the page
  // needs it; otherwise the reason to leave the page alone (out then
  // undefined). Throws FileError "Text exceeds memo capacity" for a piece
  // longer than a page may be.
  // metas, when given, found the piece's metas while PieceEnd cut it.
  SkipReason Convert(std::string_view piece, std::string& out, const MetaFinder* metas = nullptr,
                     std::span<const KnownEscape> known = {});
  // The same for a piece whose end is only a candidate (PieceEndCandidate):
  // ends_in_text tells whether the end stands in plain text, where PieceEnd
  // may cut; when not, out and the reason are what the piece alone gives,
  // and the piece must be cut again. One walk of the markup finds the metas,
  // that, and the escape each character the target lacks takes.
  SkipReason ConvertCandidate(std::string_view piece, std::string& out, bool& ends_in_text);

  bool Converting() const { return converting_; }
  std::size_t References() const { return references_; }
  // For kNoEscapeFits: the character.
  char32_t Unwritable() const { return unwritable_; }

 private:
  RunOptions options_;
  std::optional<Charset> declared_;
  // Kept from piece to piece, with their room.
  Document doc_;
  std::string normalized_;
  MetaFinder moved_metas_;
  // The places of the characters the target lacks, their escapes, and both
  // moved with the line breaks.
  std::vector<std::size_t> lacking_;
  std::vector<KnownEscape> known_;
  std::vector<KnownEscape> moved_known_;
  bool converting_;
  std::size_t references_ = 0;
  char32_t unwritable_ = 0;
};

}  // namespace convert
