#include "convert/page_pieces.h"

#include <algorithm>
#include <cstring>

#include "convert/page/block_scan.h"
#include "convert/page/markup_context.h"
#include "convert/page/meta_search.h"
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
  known_.clear();
  if (!converting_ || options_.letters_only ||
      !LackingPlaces(piece, *declared_, *options_.target, lacking_)) {
    lacking_.clear();
  }
  // The metas and the escapes asked of one walk, in the order they stand.
  std::size_t next = 0;
  const auto escapes_before = [&](std::size_t at) {
    for (; next < lacking_.size() && lacking_[next] < at; ++next)
      known_.push_back({lacking_[next], context.At(lacking_[next])});
  };
  for (std::size_t at = NextBeforeM(piece, 0); at != std::string_view::npos;
       at = NextBeforeM(piece, std::max(at + 1, metas.Next()))) {
    escapes_before(at);
    metas.Offer(piece, at, context);
  }
  escapes_before(piece.size());
  ends_in_text = context.InTextAt(piece.size());
  return Convert(piece, out, &metas, known_);
}

PieceConverter::PieceConverter(const RunOptions& options, std::optional<Charset> declared)
    : options_(options),
      declared_(declared),
      converting_(declared && Convertible(*declared, options)) {}

SkipReason PieceConverter::Convert(std::string_view piece, std::string& out,
                                   const MetaFinder* metas, std::span<const KnownEscape> known) {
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
      // Found where the breaks stood before: moved with them, the metas'
      // places and the escapes' in one rising run.
      moved_metas_ = *metas;
      const std::vector<std::size_t> meta_places = moved_metas_.Places();
      std::vector<std::size_t> places;
      places.reserve(meta_places.size() + known.size());
      std::size_t m = 0;
      std::size_t k = 0;
      while (m < meta_places.size() || k < known.size()) {
        const bool meta =
            k == known.size() || (m < meta_places.size() && meta_places[m] <= known[k].offset);
        places.push_back(meta ? meta_places[m++] : known[k++].offset);
      }
      NormalizeLineBreaksInto(piece, normalized_, places);
      std::vector<std::size_t> moved(meta_places.size());
      moved_known_.assign(known.begin(), known.end());
      m = 0;
      k = 0;
      for (const std::size_t place : places) {
        const bool meta =
            k == known.size() || (m < meta_places.size() && meta_places[m] <= known[k].offset);
        if (meta) {
          moved[m++] = place;
        } else {
          moved_known_[k++].offset = place;
        }
      }
      moved_metas_.MoveTo(moved);
      metas = &moved_metas_;
      known = moved_known_;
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
      ConvertInto(*declared_, options_, PageKind::kHtml, text, out, result, &found, known);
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
