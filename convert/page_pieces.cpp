#include "convert/page_pieces.h"

#include <algorithm>
#include <cstring>

#include "convert/page/block_scan.h"
#include "convert/page/markup_context.h"
#include "platform/file_error.h"
#include "textlib/char_class.h"

namespace convert {
namespace {

using textlib::IsAsciiLetter;

// A tag name or an end tag opens at at: never "<?" or "<!", so no later piece
// begins with what would read as a leading XML declaration.
bool TagOpensAt(std::string_view raw, std::size_t at) {
  if (at + 2 >= raw.size() || raw[at] != '<') return false;
  return IsAsciiLetter(raw[at + 1]) || (raw[at + 1] == '/' && IsAsciiLetter(raw[at + 2]));
}

// A "<" that opens a line, where a piece may end, or one before an "m",
// where a meta may open.
constexpr auto kAtLineOrBeforeM = [](unsigned char before, unsigned char after) {
  return before == '\n' || before == '\r' || kBeforeM(before, after);
};

}  // namespace

std::size_t PieceEnd(std::string_view raw, std::size_t at_least, MetaFinder* metas) {
  MarkupContext context(raw, PageKind::kHtml);
  const std::size_t first_cut = std::max<std::size_t>(at_least, 1);
  if (metas != nullptr) {
    // Up to the first place a piece may end, only the metas are of interest
    // (the byte after it is read to see what a "<" just before it opens).
    const std::string_view before_cut = raw.substr(0, first_cut + 1);
    for (std::size_t at = 0;; ++at) {
      at = NextLessThan(before_cut, std::max(at, metas->Next()), kBeforeM, LessThanMBits);
      if (at == std::string_view::npos || at >= first_cut) break;
      metas->Offer(raw, at, context);
    }
  }
  for (std::size_t at = first_cut; at < raw.size(); ++at) {
    at = NextLessThan(raw, at, kAtLineOrBeforeM);
    if (at == std::string_view::npos) break;
    if (metas != nullptr && at + 1 < raw.size() && kBeforeM(0, raw[at + 1])) {
      metas->Offer(raw, at, context);
    }
    const char before = raw[at - 1];
    if ((before == '\n' || before == '\r') && TagOpensAt(raw, at) && context.InTextAt(at)) {
      return at;
    }
  }
  return std::string_view::npos;
}

std::size_t PieceEndCandidate(std::string_view raw, std::size_t at_least) {
  for (std::size_t at = std::max<std::size_t>(at_least, 1); at < raw.size(); ++at) {
    at = NextLessThan(raw, at, [](unsigned char before, unsigned char) {
      return before == '\n' || before == '\r';
    });
    if (at == std::string_view::npos) break;
    if (TagOpensAt(raw, at)) return at;
  }
  return std::string_view::npos;
}

SkipReason PieceConverter::ConvertCandidate(std::string_view piece, std::string& out,
                                            bool& ends_in_text) {
  MetaFinder metas;
  MarkupContext context(piece, PageKind::kHtml);
  OfferMetas(piece, metas, context);
  ends_in_text = context.InTextAt(piece.size());
  return Convert(piece, out, &metas);
}

PieceConverter::PieceConverter(const RunOptions& options, std::optional<Charset> declared)
    : options_(options),
      declared_(declared),
      converting_(declared && Convertible(*declared, options)) {}

SkipReason PieceConverter::Convert(std::string_view piece, std::string& out,
                                   const MetaFinder* metas) {
  std::string_view text = piece;
  if (options_.line_breaks == LineBreaks::kKept) {
    if (std::memchr(piece.data(), '\0', piece.size()) != nullptr) {
      return SkipReason::kHoldsZeroByte;
    }
  } else if (!FollowsLoadRules(piece)) {  // which holds no zero byte either
    if (std::memchr(piece.data(), '\0', piece.size()) != nullptr) {
      return SkipReason::kHoldsZeroByte;
    }
    if (metas != nullptr) {
      // Found where the breaks stood before: moved with them.
      moved_metas_ = *metas;
      std::vector<std::size_t> places = moved_metas_.Places();
      NormalizeLineBreaksInto(piece, normalized_, places);
      moved_metas_.MoveTo(places);
      metas = &moved_metas_;
    } else {
      NormalizeLineBreaksInto(piece, normalized_);
    }
    text = normalized_;
  }
  if (text.size() > kMemoCapacity) platform::ThrowOverCapacity();
  if (!converting_) {
    out.assign(text);
    return SkipReason::kNone;
  }
  std::vector<Declaration> found =
      metas != nullptr ? metas->Read(text) : FindMetaDeclarations(text);
  RecodeResult result;
  const SkipReason reason =
      ConvertInto(*declared_, options_, PageKind::kHtml, text, out, result, &found);
  if (reason != SkipReason::kNone) {
    unwritable_ = result.unwritable;
    return reason;
  }
  references_ += result.references;
  doc_.ReplaceKnowingMetas(std::move(out), std::move(found));
  doc_.RewriteCharset(*options_.target);
  out = doc_.Release();
  return SkipReason::kNone;
}

}  // namespace convert
