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

// The part of each declaring line that follows its first CHARSET: calls
// visit(rest_begin, rest_end) with offsets into text, line by line.
template <typename Visit>
void ForEachDeclaration(const std::string& text, Visit visit) {
  const std::string_view all(text);
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::size_t hit = FindNoCase(all, kWord, pos);
    if (hit == std::string_view::npos) return;
    std::size_t end = all.find('\r', hit);
    if (end == std::string_view::npos) end = all.size();
    visit(hit + kWord.size(), end);
    pos = end + 2;
  }
}

}  // namespace

std::string NormalizeLineBreaks(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  std::string out;
  out.reserve(raw.size() + raw.size() / 16 + 2);
  const char* p = raw.data();
  const char* const end = p + raw.size();
  // The next CR and the next LF, each found once with memchr and looked up
  // again only after it has been passed: lines are copied whole.
  const auto next = [end](const char* from, char c) {
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit != nullptr ? static_cast<const char*>(hit) : end;
  };
  const char* cr = next(p, '\r');
  const char* lf = next(p, '\n');
  while (p < end) {
    const char* brk = std::min(cr, lf);
    out.append(p, static_cast<std::size_t>(brk - p));
    if (brk == end) break;
    out += "\r\n";
    p = brk + ((*brk == '\r' && brk + 1 < end && brk[1] == '\n') ? 2 : 1);
    if (cr < p) cr = next(p, '\r');
    if (lf < p) lf = next(p, '\n');
  }
  return out;
}

void Document::Load(std::string_view raw) {
  std::string text = NormalizeLineBreaks(raw);
  if (text.size() > kMemoCapacity) throw platform::FileError("Text exceeds memo capacity");
  text_ = std::move(text);
}

void Document::LoadFile(const std::string& path) {
  Load(platform::ReadWholeFile(path, kMemoCapacity));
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

bool Document::RewriteCharset(int target) {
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
  if (edits.empty()) return false;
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
  return true;
}

}  // namespace convert
