#include "convert/document.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/file_error.h"
#include "platform/file_io.h"
#include "textlib/byte_maps.h"

namespace convert {
namespace {

constexpr std::string_view kWord = "CHARSET";
constexpr std::string_view kWindowsName = "WINDOWS-1251";
constexpr std::string_view kKoiName = "KOI8-R";

unsigned char Up(char c) {
  return textlib::kUpCase[static_cast<unsigned char>(c)];
}

// Finds an upper-case ASCII needle in hay, ignoring the letter case of hay.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0) {
  if (hay.size() < needle.size()) return std::string_view::npos;
  const std::size_t last = hay.size() - needle.size();
  const auto first = static_cast<unsigned char>(needle[0]);
  for (std::size_t i = from; i <= last; ++i) {
    if (Up(hay[i]) != first) continue;
    std::size_t k = 1;
    while (k < needle.size() && Up(hay[i + k]) == static_cast<unsigned char>(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The first "CHARSET" in any letter case at or after from. A branch-free pass
// over each block looks for a "CH" pair first, so that text without one (most
// of a page) costs next to nothing.
std::size_t FindWord(std::string_view hay, std::size_t from) {
  if (hay.size() < kWord.size()) return std::string_view::npos;
  const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
  const std::size_t last = hay.size() - kWord.size();
  constexpr std::size_t kBlock = 128;
  for (std::size_t begin = from; begin <= last; begin += kBlock) {
    const std::size_t end = std::min(last + 1, begin + kBlock);
    unsigned pair = 0;
    for (std::size_t i = begin; i < end; ++i) {
      pair |= ((p[i] | 0x20) == 'c') & ((p[i + 1] | 0x20) == 'h');
    }
    if (pair == 0) continue;
    const std::size_t hit = FindNoCase(hay.substr(0, end + kWord.size() - 1), kWord, begin);
    if (hit != std::string_view::npos) return hit;
  }
  return std::string_view::npos;
}

// The part of each declaring line that follows its first CHARSET: calls
// visit(rest_begin, rest_end) with offsets into text, line by line.
template <typename Visit>
void ForEachDeclaration(const std::string& text, Visit visit) {
  const std::string_view all(text);
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::size_t hit = FindWord(all, pos);
    if (hit == std::string_view::npos) return;
    std::size_t end = all.find('\r', hit);
    if (end == std::string_view::npos) end = all.size();
    visit(hit + kWord.size(), end);
    pos = end + 2;
  }
}

// Where text first departs from normal form (a lone CR or a lone LF), or npos.
// Branch-free over blocks so that the common case, text whose breaks are all
// CR LF already, costs next to nothing.
std::size_t FirstIrregularBreak(std::string_view text) {
  const std::size_t n = text.size();
  if (n == 0) return std::string_view::npos;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (p[0] == '\n') return 0;
  constexpr std::size_t kBlock = 4096;
  for (std::size_t begin = 0; begin + 1 < n; begin += kBlock) {
    const std::size_t end = std::min(n - 1, begin + kBlock);
    unsigned mismatch = 0;
    for (std::size_t i = begin; i < end; ++i) mismatch |= (p[i] == '\r') ^ (p[i + 1] == '\n');
    if (mismatch == 0) continue;
    for (std::size_t i = begin; i < end; ++i) {
      if ((p[i] == '\r') != (p[i + 1] == '\n')) return p[i] == '\r' ? i : i + 1;
    }
  }
  return p[n - 1] == '\r' ? n - 1 : std::string_view::npos;
}

// Normalises text from position from on, where no CR LF pair is split. Works
// line by line with memchr, which is far faster than a byte loop.
std::string NormalizeFrom(std::string_view raw, std::size_t from) {
  std::string out;
  out.reserve(raw.size() + raw.size() / 16 + 2);
  out.append(raw.data(), from);
  const char* const data = raw.data();
  const std::size_t n = raw.size();
  std::size_t i = from;
  while (i < n) {
    const auto* lf = static_cast<const char*>(std::memchr(data + i, '\n', n - i));
    const std::size_t line_end = lf != nullptr ? static_cast<std::size_t>(lf - data) : n;
    // Each CR in the piece ends a line; one right before the LF pairs with it.
    const bool paired = lf != nullptr && line_end > i && data[line_end - 1] == '\r';
    while (const auto* cr = static_cast<const char*>(std::memchr(data + i, '\r', line_end - i))) {
      out.append(data + i, static_cast<std::size_t>(cr - data) - i);
      out += "\r\n";
      i = static_cast<std::size_t>(cr - data) + 1;
    }
    out.append(data + i, line_end - i);
    if (lf == nullptr) break;
    if (!paired) out += "\r\n";
    i = line_end + 1;
  }
  return out;
}

}  // namespace

std::string NormalizeLineBreaks(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  const std::size_t irregular = FirstIrregularBreak(raw);
  if (irregular == std::string_view::npos) return std::string(raw);
  return NormalizeFrom(raw, irregular);
}

void Document::Load(std::string_view raw) {
  std::string text = NormalizeLineBreaks(raw);
  if (text.size() > kMemoCapacity) throw platform::FileError("Text exceeds memo capacity");
  text_ = std::move(text);
}

void Document::LoadBuffer(std::string&& raw) {
  if (const void* zero = std::memchr(raw.data(), '\0', raw.size())) {
    raw.resize(static_cast<std::size_t>(static_cast<const char*>(zero) - raw.data()));
  }
  const std::size_t irregular = FirstIrregularBreak(raw);
  std::string text =
      irregular == std::string_view::npos ? std::move(raw) : NormalizeFrom(raw, irregular);
  if (text.size() > kMemoCapacity) throw platform::FileError("Text exceeds memo capacity");
  text_ = std::move(text);
}

void Document::LoadFile(const std::string& path) {
  LoadBuffer(platform::ReadWholeFile(path, kMemoCapacity));
}

void Document::SaveFile(const std::string& path) const {
  platform::ReplaceFile(path, text_);
}

std::size_t Document::LineCount() const {
  std::size_t breaks = 0;
  for (std::size_t p = text_.find('\n'); p != std::string::npos; p = text_.find('\n', p + 1)) {
    ++breaks;
  }
  const bool open_last = !text_.empty() && text_.back() != '\n';
  return breaks + (open_last ? 1 : 0);
}

Charset Document::DetectCharset() const {
  Charset result = kNoCharset;
  ForEachDeclaration(text_, [&](std::size_t begin, std::size_t end) {
    const std::string_view rest(text_.data() + begin, end - begin);
    if (FindNoCase(rest, kWindowsName) != std::string_view::npos) result = kWindows1251;
    if (FindNoCase(rest, kKoiName) != std::string_view::npos) result = kKoi8r;
  });
  return result;
}

void Document::RecodeText(std::uint8_t direction) {
  textlib::MapString(direction == 0 ? textlib::kKoiToWin : textlib::kWinToKoi, text_);
}

void Document::RewriteCharset(int target) {
  const std::string_view from = target == kWindows1251 ? kKoiName : kWindowsName;
  const std::string_view to = target == kWindows1251 ? kWindowsName : kKoiName;
  struct Edit {
    std::size_t begin, end;
  };
  std::vector<Edit> edits;
  ForEachDeclaration(text_, [&](std::size_t begin, std::size_t end) {
    const std::string_view rest(text_.data() + begin, end - begin);
    for (std::size_t at = FindNoCase(rest, from); at != std::string_view::npos;
         at = FindNoCase(rest, from, at)) {
      std::size_t stop = at + from.size();
      while (stop < rest.size() && IsNameChar(rest[stop])) ++stop;
      edits.push_back({begin + at, begin + stop});
      at = stop;
    }
  });
  if (edits.empty()) return;
  std::string out;
  out.reserve(text_.size() + edits.size() * to.size());
  std::size_t copied = 0;
  for (const Edit& e : edits) {
    out.append(text_, copied, e.begin - copied);
    out += to;
    copied = e.end;
  }
  out.append(text_, copied);
  text_ = std::move(out);
}

}  // namespace convert
