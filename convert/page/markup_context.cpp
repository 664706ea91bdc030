#include "convert/page/markup_context.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/page/block_scan.h"
#include "textlib/char_class.h"

namespace convert {
namespace {

using textlib::IsAsciiLetter;
using textlib::IsHtmlBlank;
using textlib::LowerAscii;

constexpr bool IsNameBreak(char c) {
  return IsHtmlBlank(c) || c == '/' || c == '>';
}

// The same as a table: a tag's name is read byte after byte.
constexpr auto kNameBreaks = [] {
  std::array<bool, 256> breaks{};
  for (int c = 0; c < 256; ++c) breaks[c] = IsNameBreak(static_cast<char>(c));
  return breaks;
}();

constexpr bool IsTagBreak(char c) {
  return IsNameBreak(c) || c == '=';
}

// Elements whose content is not markup, with the escape that their content
// resolves; "</NAME" ends each.
struct RawElement {
  std::string_view name;
  Escape escape;
};
constexpr RawElement kRawElements[] = {
    {"script", Escape::kScript},   {"style", Escape::kStyle},  {"textarea", Escape::kReference},
    {"title", Escape::kReference}, {"xmp", Escape::kNone},     {"plaintext", Escape::kNone},
    {"iframe", Escape::kNone},     {"noembed", Escape::kNone}, {"noframes", Escape::kNone},
};
constexpr std::size_t kShortestRawName = 3;
constexpr std::size_t kLongestRawName = 9;

}  // namespace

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
      return raw_escape_;
    default:
      return Escape::kReference;
  }
}

bool MarkupContext::InTextAt(std::size_t offset) {
  if (kind_ != PageKind::kHtml) return true;
  Advance(offset);
  return state_ == State::kText && pos_ == offset;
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
  Advance(offset);
  if (state_ == State::kRawText) return raw_escape_ == Escape::kReference;
  return state_ == State::kText && pos_ == offset;
}

void MarkupContext::Advance(std::size_t offset) {
  const char* const base = page_.data();
  while (pos_ < offset) {
    const std::size_t left = offset - pos_;
    switch (state_) {
      case State::kText:
        // Text and the tags that hold nothing but a name, most of a page, in
        // one loop.
        while (true) {
          const std::size_t lt = NextLessThanWithin(page_, pos_, offset);
          if (lt == offset) {
            pos_ = offset;
            break;
          }
          OpenAt(lt);
          if (state_ != State::kTagName) break;
          ReadName(offset);
          if (pos_ >= offset || page_[pos_] != '>') break;
          ++pos_;
          EndTag();
          if (state_ != State::kText) break;
        }
        break;
      case State::kQuotedValue: {
        const void* q = std::memchr(base + pos_, quote_, left);
        if (q == nullptr) {
          pos_ = offset;
        } else {
          pos_ = static_cast<std::size_t>(static_cast<const char*>(q) - base) + 1;
          state_ = State::kTagName;
        }
        break;
      }
      case State::kComment: {
        const std::size_t end = page_.substr(0, offset).find("-->", pos_);
        pos_ = end == std::string_view::npos ? offset : end + 3;
        if (end != std::string_view::npos) state_ = State::kText;
        break;
      }
      case State::kBogus: {
        const void* gt = std::memchr(base + pos_, '>', left);
        pos_ = gt == nullptr ? offset
                             : static_cast<std::size_t>(static_cast<const char*>(gt) - base) + 1;
        if (gt != nullptr) state_ = State::kText;
        break;
      }
      case State::kRawText: {
        pos_ = NextLessThanWithin(page_, pos_, offset);
        if (pos_ == offset) break;
        const std::size_t after = pos_ + raw_end_.size();
        const bool ends = after < page_.size() &&
                          std::equal(raw_end_.begin(), raw_end_.end(), base + pos_,
                                     [](char want, char c) { return want == LowerAscii(c); }) &&
                          (IsHtmlBlank(page_[after]) || page_[after] == '/' || page_[after] == '>');
        if (ends) {
          state_ = State::kTagName;
          closing_ = true;
          tag_size_ = 0;
          pos_ = after;
        } else {
          ++pos_;
        }
        break;
      }
      case State::kTagName:
        if (naming_) {
          ReadName(offset);
        } else {
          // Attribute names run up to a blank, "/", "=" or ">".
          while (pos_ < offset && !IsTagBreak(page_[pos_])) ++pos_;
        }
        if (pos_ < offset) Step();
        break;
      case State::kUnquotedValue:
        while (pos_ < offset && !IsHtmlBlank(page_[pos_]) && page_[pos_] != '>') ++pos_;
        if (pos_ < offset) Step();
        break;
      default:
        Step();
        break;
    }
  }
}

void MarkupContext::ReadName(std::size_t offset) {
  // The tag's name runs up to a blank, "/" or ">": an "=" belongs to it. Only
  // a start tag's name is kept, and only as far as a raw element's could run.
  const std::size_t start = pos_;
  while (pos_ < offset && !kNameBreaks[static_cast<unsigned char>(page_[pos_])]) ++pos_;
  if (closing_) return;
  const std::size_t keep = std::min(pos_ - start, kLongestName - tag_size_);
  for (std::size_t k = 0; k < keep; ++k) tag_[tag_size_++] = LowerAscii(page_[start + k]);
}

void MarkupContext::OpenAt(std::size_t lt) {
  const auto at = [&](std::size_t i) { return lt + i < page_.size() ? page_[lt + i] : '\0'; };
  pos_ = lt + 1;
  if (IsAsciiLetter(at(1))) {
    state_ = State::kTagName;
    closing_ = false;
    tag_size_ = 0;
    naming_ = true;
  } else if (at(1) == '/' && IsAsciiLetter(at(2))) {
    state_ = State::kTagName;
    closing_ = true;
    tag_size_ = 0;
    naming_ = true;
    pos_ = lt + 2;
  } else if (at(1) == '!' && at(2) == '-' && at(3) == '-') {
    state_ = State::kComment;
    pos_ = lt + 4;
  } else if (at(1) == '!' || at(1) == '?') {
    state_ = State::kBogus;
    pos_ = lt + 2;
  }
}

void MarkupContext::Step() {
  const char c = page_[pos_++];
  switch (state_) {
    case State::kTagName:
      if (c == '>') {
        EndTag();
      } else if (IsHtmlBlank(c) || c == '/') {
        naming_ = false;
      } else if (c == '=' && !naming_) {
        state_ = State::kBeforeValue;
      } else if (naming_ && tag_size_ < kLongestName) {
        tag_[tag_size_++] = LowerAscii(c);
      }
      break;
    case State::kBeforeValue:
      if (c == '"' || c == '\'') {
        state_ = State::kQuotedValue;
        quote_ = c;
      } else if (c == '>') {
        EndTag();
      } else if (!IsHtmlBlank(c)) {
        state_ = State::kUnquotedValue;
      }
      break;
    case State::kUnquotedValue:
      if (c == '>') {
        EndTag();
      } else if (IsHtmlBlank(c)) {
        state_ = State::kTagName;
      }
      break;
    default:
      break;
  }
}

void MarkupContext::EndTag() {
  state_ = State::kText;
  if (closing_ || tag_size_ < kShortestRawName || tag_size_ > kLongestRawName) return;
  for (const RawElement& raw : kRawElements) {
    if (std::string_view(tag_, tag_size_) == raw.name) {
      state_ = State::kRawText;
      raw_end_ = "</" + std::string(raw.name);
      raw_escape_ = raw.escape;
      return;
    }
  }
}

}  // namespace convert
