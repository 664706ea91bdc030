#include "convert/page/markup_context.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "convert/page/block_scan.h"
#include "convert/page/vector_runs.h"
#include "textlib/char_class.h"

namespace convert {
namespace {

using textlib::IsAsciiLetter;
using textlib::IsHtmlBlank;

// A tag's name runs up to a blank, "/" or ">": an "=" belongs to it.
constexpr auto kNameBreaks = [] {
  std::array<bool, 256> breaks{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<char>(c);
    breaks[c] = IsHtmlBlank(b) || b == '/' || b == '>';
  }
  return breaks;
}();

bool IsNameBreak(char c) {
  return kNameBreaks[static_cast<unsigned char>(c)];
}

// The letters of name, in either case, at text (a lower-case letter ORed with
// 0x20 stays itself, and only its capital turns into it).
bool SameLetters(const char* text, std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    if ((text[k] | 0x20) != name[k]) return false;
  }
  return true;
}

}  // namespace

// Elements whose content is not markup, with the escape that their content
// resolves; "</NAME" ends each.
struct MarkupContext::RawElement {
  std::string_view name;
  Escape escape;

  static const RawElement kAll[9];
  static constexpr std::size_t kLongestName = 9;

  // The element a start tag of that name opens, if a raw one.
  static const RawElement* Named(std::string_view name);
  // Whether a start tag whose name begins with these two bytes may open one;
  // bytes other than letters may answer yes.
  static bool MayBeNamed(char first, char second);
};

constexpr MarkupContext::RawElement MarkupContext::RawElement::kAll[] = {
    {"script", Escape::kScript},   {"style", Escape::kStyle},  {"textarea", Escape::kReference},
    {"title", Escape::kReference}, {"xmp", Escape::kNone},     {"plaintext", Escape::kNone},
    {"iframe", Escape::kNone},     {"noembed", Escape::kNone}, {"noframes", Escape::kNone},
};

const MarkupContext::RawElement* MarkupContext::RawElement::Named(std::string_view name) {
  // One bit for each length a raw element's name has: most names are ruled
  // out by their length alone.
  static constexpr unsigned kLengths = [] {
    unsigned lengths = 0;
    for (const RawElement& raw : kAll) lengths |= 1u << raw.name.size();
    return lengths;
  }();
  static_assert(kLengths < (2u << kLongestName));
  if (name.size() > kLongestName || ((kLengths >> name.size()) & 1) == 0) return nullptr;
  for (const RawElement& raw : kAll) {
    if (raw.name.size() == name.size() && SameLetters(name.data(), raw.name)) return &raw;
  }
  return nullptr;
}

bool MarkupContext::RawElement::MayBeNamed(char first, char second) {
  // The second letters each first one may take, one bit a letter (a letter's
  // low five bits, whatever its case).
  static constexpr auto kSecondLetters = [] {
    std::array<std::uint32_t, 256> table{};
    for (const RawElement& raw : kAll) {
      const auto bit = std::uint32_t{1} << (raw.name[1] & 31);
      table[static_cast<unsigned char>(raw.name[0])] |= bit;
      table[static_cast<unsigned char>(raw.name[0] - 0x20)] |= bit;
    }
    return table;
  }();
  return (kSecondLetters[static_cast<unsigned char>(first)] >> (second & 31)) & 1;
}

MarkupContext::MarkupContext(std::string_view page, PageKind kind) : page_(page), kind_(kind) {}

Escape MarkupContext::At(std::size_t offset) {
  switch (kind_) {
    case PageKind::kCss:
      return Escape::kStyle;
    case PageKind::kScript:
      return Escape::kScript;
    case PageKind::kPlain:
      return Escape::kNone;
    case PageKind::kHtml:
      break;
  }
  Advance(offset);
  switch (state_) {
    case State::kTagName:
      return Escape::kNone;
    case State::kRawText:
      return raw_->escape;
    default:
      return Escape::kReference;
  }
}

bool MarkupContext::InTextAt(std::size_t offset) {
  if (kind_ != PageKind::kHtml) return true;
  const std::size_t at = Advance(offset);
  return state_ == State::kText && pos_ == at;
}

bool MarkupContext::InCommentAt(std::size_t offset) {
  if (kind_ != PageKind::kHtml) return false;
  Advance(offset);
  return state_ == State::kComment;
}

bool MarkupContext::InReadTextAt(std::size_t offset) {
  switch (kind_) {
    case PageKind::kPlain:
      return true;
    case PageKind::kCss:
    case PageKind::kScript:
      return false;
    case PageKind::kHtml:
      break;
  }
  const std::size_t at = Advance(offset);
  if (state_ == State::kRawText) return raw_->escape == Escape::kReference;
  return state_ == State::kText && pos_ == at;
}

std::size_t MarkupContext::Advance(std::size_t offset) {
  offset = std::min(offset, page_.size());
  while (pos_ < offset) {
    switch (state_) {
      case State::kText:
        ReadText(offset);
        break;
      case State::kTagName:
      case State::kBeforeValue:
      case State::kQuotedValue:
      case State::kUnquotedValue:
        ReadTag(offset);
        break;
      case State::kComment:
        ReadComment(offset);
        break;
      case State::kBogus: {
        const std::size_t gt = NextOfWithin<'>'>(page_, pos_, offset);
        pos_ = gt == offset ? offset : gt + 1;
        if (gt != offset) state_ = State::kText;
        break;
      }
      case State::kRawText:
        ReadRawText(offset);
        break;
    }
  }
  return offset;
}

void MarkupContext::ReadText(std::size_t offset) {
  while (state_ == State::kText && pos_ < offset) {
    if (SkimTags(offset)) continue;
    pos_ = NextOfWithin<'<'>(page_, pos_, offset);
    if (pos_ == offset) return;
    OpenAt(pos_);
    // An end tag's "</" may already reach offset.
    if (state_ == State::kTagName && pos_ < offset) ReadTag(offset);
  }
}

bool MarkupContext::SkimTags(std::size_t offset) {
  // The first two letters of the raw elements' names, for the vector run.
  static constexpr vector_runs::RawNameStarts kRawStarts = [] {
    vector_runs::RawNameStarts starts{};
    std::array<std::string_view, 8> pairs{};
    std::size_t count = 0;
    for (const RawElement& raw : RawElement::kAll) {
      const std::string_view pair = raw.name.substr(0, 2);
      std::size_t k = 0;
      while (k < count && pairs[k] != pair) ++k;
      if (k == count) pairs.at(count++) = pair;  // past 8 pairs, no constant
      starts.first[pair[0] % 64] |= static_cast<std::uint8_t>(1u << k);
      starts.second[pair[1] % 64] |= static_cast<std::uint8_t>(1u << k);
    }
    return starts;
  }();
  // A short way to offset is walked sooner on the marks of the window in
  // hand, taken once for all the questions asked within it.
  constexpr std::size_t kShortest = 256;
  const bool runs_pay = vector_runs::Available() && offset - pos_ >= kShortest;
  if (runs_pay) {
    while (true) {
      const vector_runs::MarkupRuns runs = vector_runs::ReadMarkupRuns(
          page_.data() + pos_, offset - pos_, page_.size() - pos_, kRawStarts);
      pos_ += runs.passed;
      if (runs.last.raw_tags == 0) break;
      const std::size_t length =
          BeforeRawElement(runs.last.length, runs.last.raw_tags, runs.last.tag_opens);
      pos_ += length;
      if (length < runs.last.length) break;  // a raw element opens there
    }
    if (pos_ == offset) return true;
  }
  // What the run cannot read, a tag at a time, and the run again after it.
  return SkimTagByTag(offset, /*one_tag=*/runs_pay);
}

std::size_t MarkupContext::BeforeRawElement(std::size_t length, std::uint64_t raw_tags,
                                            std::uint64_t tag_opens) const {
  const char* const p = page_.data() + pos_;
  const std::uint64_t before = length < 64 ? (std::uint64_t{1} << length) - 1 : ~std::uint64_t{0};
  for (std::uint64_t tags = raw_tags & before; tags != 0; tags &= tags - 1) {
    const auto lt = static_cast<std::size_t>(std::countr_zero(tags));
    // A name longer than any raw element's is none of them.
    const std::size_t most = std::min(RawElement::kLongestName + 1, page_.size() - pos_ - lt - 1);
    std::size_t name = 1;
    while (name < most && !IsNameBreak(p[lt + 1 + name])) ++name;
    if (RawElement::Named(std::string_view(p + lt + 1, name)) == nullptr) continue;
    const std::uint64_t opens = tag_opens & ((std::uint64_t{2} << lt) - 1);
    return 63 - static_cast<std::size_t>(std::countl_zero(opens));
  }
  return length;
}

bool MarkupContext::SkimTagByTag(std::size_t offset, bool one_tag) {
  constexpr std::size_t kWindow = 64;
  const auto* const p = reinterpret_cast<const unsigned char*>(page_.data());
  // Each window's marks are taken once; the four bytes after a window's last
  // "<" are read too.
  const auto has_window = [&](std::size_t at) { return at + kWindow + 4 <= page_.size(); };
  // Windows stand on a grid, so that a walk asked on within one reads its
  // marks once.
  const auto marks_at = [&](std::size_t at) -> const TagMarks& { return WindowMarks(at); };
  // The bits of a window that stand before offset.
  const auto before_offset = [&](std::size_t base) {
    return offset - base < kWindow ? (std::uint64_t{1} << (offset - base)) - 1 : ~std::uint64_t{0};
  };
  // The bits up to the lowest one set, that one included; all when none is.
  const auto through_lowest = [](std::uint64_t bits) { return bits ^ (bits - 1); };
  std::size_t base = pos_ - pos_ % kWindow;
  if (!has_window(base)) return false;
  const TagMarks* marks = &marks_at(base);
  std::uint64_t less_than =
      marks->less_than & ~((std::uint64_t{1} << (pos_ - base)) - 1) & before_offset(base);
  while (true) {
    while (less_than != 0) {
      const std::size_t tag = base + static_cast<std::size_t>(std::countr_zero(less_than));
      std::uint32_t after;  // the bytes after the "<", the first lowest
      std::memcpy(&after, p + tag + 1, sizeof after);
      const bool closing = (after & 0xFF) == '/';
      const auto first = static_cast<char>(closing ? after >> 8 : after);
      if (!IsAsciiLetter(first)) {
        if (p[tag + 1] == '!' || p[tag + 1] == '?') {  // a comment or a declaration
          pos_ = tag;
          return false;
        }
        less_than &= less_than - 1;  // a "<" of the text
        continue;
      }
      std::uint64_t ends = marks->Ends() & ~through_lowest(less_than);
      if (ends == 0 && has_window(base + kWindow)) {
        base += kWindow;  // the tag runs on into the next window
        marks = &marks_at(base);
        ends = marks->Ends();
        less_than = marks->less_than & before_offset(base);
      }
      // Without a quote in it, a tag ends at its first ">".
      const std::size_t end = base + static_cast<std::size_t>(std::countr_zero(ends));
      if (ends == 0 || end >= offset ||
          (!closing & RawElement::MayBeNamed(first, static_cast<char>(after >> 8)))) {
        pos_ = tag;
        return false;
      }
      if (p[end] != '>') {
        // A quote before the first ">": the values are passed on their marks.
        const std::size_t gt = QuotedTagEnd(tag + (closing ? 2 : 1), offset);
        pos_ = gt < offset ? gt + 1 : tag;
        return gt < offset;
      }
      if (one_tag) {
        pos_ = end + 1;
        return true;
      }
      less_than &= ~through_lowest(ends);
    }
    if (offset - base <= kWindow) {
      pos_ = offset;
      return true;
    }
    base += kWindow;
    if (!has_window(base)) {
      pos_ = base;
      return true;
    }
    marks = &marks_at(base);
    less_than = marks->less_than & before_offset(base);
  }
}

const TagMarks& MarkupContext::WindowMarks(std::size_t base) {
  if (window_ != base) {
    window_ = base;
    window_marks_ = TagMarksAt(reinterpret_cast<const unsigned char*>(page_.data()) + base);
  }
  return window_marks_;
}

template <class Select>
std::size_t MarkupContext::NextMarked(std::size_t from, std::size_t to, Select select) {
  constexpr std::size_t kWindow = 64;
  std::size_t base = from - from % kWindow;
  std::uint64_t bits = 0;
  if (from < to && base + kWindow <= page_.size())
    bits = select(WindowMarks(base)) & (~std::uint64_t{0} << (from - base));
  while (bits == 0) {
    base += kWindow;
    // The page's last bytes are left to the step-by-step walk.
    if (base >= to || base + kWindow > page_.size()) return std::string_view::npos;
    bits = select(WindowMarks(base));
  }
  const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(bits));
  return at < to ? at : std::string_view::npos;
}

std::size_t MarkupContext::QuotedTagEnd(std::size_t name, std::size_t offset) {
  constexpr auto npos = std::string_view::npos;
  const char* const p = page_.data();
  std::size_t i = name;
  while (i < offset && !IsNameBreak(p[i])) ++i;
  if (i >= offset) return npos;
  if (p[i] == '>') return i;
  for (++i;;) {
    i = NextMarked(i, offset, [](const TagMarks& m) { return m.greater_than | m.equals; });
    if (i == npos || p[i] == '>') return i;
    const std::size_t value = i + 1;
    if (value >= offset) return npos;
    switch (p[value]) {
      case '"':
        i = NextMarked(value + 1, offset, [](const TagMarks& m) { return m.double_quote; });
        break;
      case '\'':
        i = NextMarked(value + 1, offset, [](const TagMarks& m) { return m.single_quote; });
        break;
      case '>':
        return value;
      default:  // an unquoted value, or blanks before a value
        return npos;
    }
    if (i == npos) return npos;
    ++i;
  }
}

void MarkupContext::OpenAt(std::size_t lt) {
  const auto at = [&](std::size_t i) { return lt + i < page_.size() ? page_[lt + i] : '\0'; };
  pos_ = lt + 1;
  if (IsAsciiLetter(at(1))) {
    state_ = State::kTagName;
    closing_ = false;
    naming_ = true;
    name_from_ = pos_;
    opens_ = nullptr;
  } else if (at(1) == '/' && IsAsciiLetter(at(2))) {
    state_ = State::kTagName;
    closing_ = true;
    naming_ = true;
    opens_ = nullptr;
    pos_ = lt + 2;
  } else if (at(1) == '!' && at(2) == '-' && at(3) == '-') {
    state_ = State::kComment;
    pos_ = lt + 4;
    comment_from_ = pos_;
  } else if (at(1) == '!' || at(1) == '?') {
    state_ = State::kBogus;
    pos_ = lt + 2;
  }
}

void MarkupContext::ReadTag(std::size_t offset) {
  const char* const p = page_.data();
  std::size_t i = pos_;
  const auto end_before = [&](std::size_t after) {
    pos_ = after;
    EndTag();
  };
  if (naming_) {
    while (i < offset && !IsNameBreak(p[i])) ++i;
    pos_ = i;
    if (i == offset) return;
    naming_ = false;
    if (!closing_) opens_ = RawElement::Named(page_.substr(name_from_, i - name_from_));
    // A tag that holds nothing but its name ends here, most tags of a page.
    if (p[i] == '>') return end_before(i + 1);
    ++i;  // a blank or "/"
  }
  // After the name, only ">", "=" and a value change what a byte is.
  while (i < offset) {
    switch (state_) {
      case State::kTagName:
        i = NextOfWithin<'>', '='>(page_, i, offset);
        if (i == offset) break;
        if (p[i++] == '>') return end_before(i);
        state_ = State::kBeforeValue;
        break;
      case State::kBeforeValue: {
        const char c = p[i++];
        if (c == '"' || c == '\'') {
          quote_ = c;
          state_ = State::kQuotedValue;
        } else if (c == '>') {
          return end_before(i);
        } else if (!IsHtmlBlank(c)) {
          state_ = State::kUnquotedValue;
        }
        break;
      }
      case State::kQuotedValue:
        i = quote_ == '"' ? NextOfWithin<'"'>(page_, i, offset)
                          : NextOfWithin<'\''>(page_, i, offset);
        if (i < offset) {
          ++i;
          state_ = State::kTagName;
        }
        break;
      case State::kUnquotedValue:
        while (i < offset && !IsHtmlBlank(p[i]) && p[i] != '>') ++i;
        if (i == offset) break;
        if (p[i++] == '>') return end_before(i);
        state_ = State::kTagName;
        break;
      default:  // no tag is being read
        return;
    }
  }
  pos_ = i;
}

void MarkupContext::ReadComment(std::size_t offset) {
  const std::size_t end = page_.substr(0, offset).find("-->", comment_from_);
  if (end == std::string_view::npos) {
    // The "-->" may begin before offset and end after it.
    comment_from_ = std::max(comment_from_, offset - 2);
    pos_ = offset;
    return;
  }
  pos_ = end + 3;
  state_ = State::kText;
}

void MarkupContext::ReadRawText(std::size_t offset) {
  while (true) {
    pos_ = NextOfWithin<'<'>(page_, pos_, offset);
    if (pos_ == offset) return;
    if (RawEndsAt(pos_)) break;
    ++pos_;
  }
  state_ = State::kTagName;
  closing_ = true;
  naming_ = false;  // the name's break follows
  opens_ = nullptr;
  pos_ += 2 + raw_->name.size();
}

bool MarkupContext::RawEndsAt(std::size_t lt) const {
  const std::size_t after = lt + 2 + raw_->name.size();
  return after < page_.size() && page_[lt + 1] == '/' &&
         SameLetters(page_.data() + lt + 2, raw_->name) && IsNameBreak(page_[after]);
}

void MarkupContext::EndTag() {
  state_ = opens_ != nullptr ? State::kRawText : State::kText;
  raw_ = opens_;
  opens_ = nullptr;
}

}  // namespace convert
