#include "convert/page/document.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/large_buffer.h"
#include "textlib/byte_maps.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

unsigned char Up(char c) {
  return textlib::kUpCase[static_cast<unsigned char>(c)];
}

// Finds an upper-case ASCII word, starting with a letter, in text of any
// letter case. Eight bytes at a time are checked for the first letter in
// either case; only where it stands is the rest compared.
class NoCaseFinder {
 public:
  explicit NoCaseFinder(std::string_view word)
      : word_(word), first_lower_(kOnes * static_cast<unsigned char>(word[0] | 0x20)) {}

  // The position of the first occurrence at or after from, or npos.
  std::size_t Find(std::string_view text, std::size_t from = 0) const {
    const std::size_t m = word_.size();
    if (text.size() < m) return std::string_view::npos;
    const std::size_t last = text.size() - m;
    std::size_t at = from;
    for (; at + 8 <= last + 1; at += 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, text.data() + at, 8);
      // A zero byte where the first letter stands, in either case.
      const std::uint64_t x = (bytes | (kOnes * 0x20)) ^ first_lower_;
      for (std::uint64_t hits = (x - kOnes) & ~x & (kOnes * 0x80); hits != 0; hits &= hits - 1) {
        const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(hits) / 8);
        if (MatchesAt(text, candidate)) return candidate;
      }
    }
    for (; at <= last; ++at) {
      if (MatchesAt(text, at)) return at;
    }
    return std::string_view::npos;
  }

  std::size_t size() const { return word_.size(); }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101u;

  bool MatchesAt(std::string_view text, std::size_t at) const {
    for (std::size_t k = 0; k < word_.size(); ++k) {
      if (Up(text[at + k]) != static_cast<unsigned char>(word_[k])) return false;
    }
    return true;
  }

  std::string_view word_;
  std::uint64_t first_lower_;
};

const NoCaseFinder& Word() {
  static const NoCaseFinder finder("CHARSET");
  return finder;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// True when the bytes hold no zero and no line break but CR LF, so that
// normalising would copy them unchanged.
bool FollowsLoadRules(std::string_view raw) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    // On to the next byte below 14 (zero, CR, LF, a tab, ...), eight bytes at
    // a time; the lowest flagged byte of a word is always a true one.
    while (n - i >= 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, p + i, 8);
      const std::uint64_t low = (bytes - kOnes * 14) & ~bytes & (kOnes * 0x80);
      if (low != 0) {
        i += static_cast<std::size_t>(std::countr_zero(low) / 8);
        break;
      }
      i += 8;
    }
    while (i < n && p[i] >= 14) ++i;
    if (i == n) break;
    if (p[i] == '\0' || p[i] == '\n') return false;  // an LF here has no CR before it
    if (p[i] == '\r') {
      if (i + 1 == n || p[i + 1] != '\n') return false;
      ++i;
    }
    ++i;
  }
  return true;
}

}  // namespace

std::string NormalizeLineBreaks(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  std::string out;
  platform::ReserveLarge(out, raw.size() + raw.size() / 16 + 4096);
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
  Keep(NormalizeLineBreaks(raw));
}

void Document::Take(std::string raw) {
  const bool as_is = FollowsLoadRules(raw);
  Keep(as_is ? std::move(raw) : NormalizeLineBreaks(raw));
  as_taken_ = as_is;
}

void Document::Keep(std::string text) {
  if (text.size() > kMemoCapacity) platform::ThrowOverCapacity();
  text_ = std::move(text);
  Replaced();
}

void Document::Replace(std::string text) {
  text_ = std::move(text);
  Replaced();
}

std::string Document::Release() {
  std::string text = std::move(text_);
  Clear();
  return text;
}

void Document::Clear() {
  text_.clear();
  Replaced();
}

void Document::Replaced() {
  as_taken_ = false;
  declarations_known_ = false;
  declarations_.clear();
}

const std::vector<Document::Span>& Document::Declarations() const {
  if (declarations_known_) return declarations_;
  const std::string_view all(text_);
  for (std::size_t pos = 0; pos < all.size();) {
    const std::size_t hit = Word().Find(all, pos);
    if (hit == std::string_view::npos) break;
    std::size_t end = all.find('\r', hit);
    if (end == std::string_view::npos) end = all.size();
    declarations_.push_back({hit + Word().size(), end});
    pos = end + 2;
  }
  declarations_known_ = true;
  return declarations_;
}

void Document::LoadFile(const std::string& path) {
  Take(platform::ReadWholeFile(path, kMemoCapacity));
}

void Document::SaveFile(const std::string& path) const {
  platform::ReplaceFile(path, text_);
}

template <typename Visit>
void Document::ForEachLabel(Span rest, Visit visit) const {
  std::size_t at = rest.begin;
  while (at < rest.end) {
    while (at < rest.end && !IsNameChar(text_[at])) ++at;
    const std::size_t begin = at;
    while (at < rest.end && IsNameChar(text_[at])) ++at;
    if (at == begin) break;
    const std::string_view token(text_.data() + begin, at - begin);
    if (const auto charset = textlib::CharsetOfLabel(token)) visit(Span{begin, at}, *charset);
  }
}

std::optional<Document::Span> Document::XmlEncoding() const {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  constexpr std::size_t kLongest = 1024;  // an XML declaration is short
  const std::string_view all(text_);
  const std::size_t start = all.starts_with(kBom) ? kBom.size() : 0;
  const std::string_view head = all.substr(start, kLongest);
  if (!head.starts_with("<?xml") || head.size() < 6 ||
      !std::isspace(static_cast<unsigned char>(head[5]))) {
    return std::nullopt;
  }
  const std::size_t close = head.find("?>");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view decl = head.substr(0, close);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  at += 8;
  const auto skip_blanks = [&] {
    while (at < decl.size() && std::isspace(static_cast<unsigned char>(decl[at]))) ++at;
  };
  skip_blanks();
  if (at == decl.size() || decl[at] != '=') return std::nullopt;
  ++at;
  skip_blanks();
  if (at == decl.size() || (decl[at] != '"' && decl[at] != '\'')) return std::nullopt;
  const std::size_t end = decl.find(decl[at], at + 1);
  if (end == std::string_view::npos) return std::nullopt;
  // An encoding name is one token: anything else is no declaration.
  const std::string_view value = decl.substr(at + 1, end - at - 1);
  if (value.empty() || !std::all_of(value.begin(), value.end(), IsNameChar)) return std::nullopt;
  return Span{start + at + 1, start + end};
}

std::optional<Charset> Document::DetectCharset() const {
  std::optional<Charset> result;
  if (const auto xml = XmlEncoding()) {
    result =
        textlib::CharsetOfLabel(std::string_view(text_.data() + xml->begin, xml->end - xml->begin));
  }
  for (const Span& span : Declarations()) {
    int best = -1;
    ForEachLabel(span, [&](Span, Charset charset) {
      const int precedence = textlib::EncodingOf(charset).precedence;
      if (precedence > best) best = precedence, result = charset;
    });
  }
  return result;
}

void Document::RecodeText(std::uint8_t direction) {
  as_taken_ = false;
  const textlib::ByteMap& map = direction == 0 ? textlib::kKoiToWin : textlib::kWinToKoi;
  // Both maps keep ASCII as it is, and markup is mostly ASCII: eight bytes
  // without a high bit are passed over at once.
  char* p = text_.data();
  char* const end = p + text_.size();
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080u) != 0) textlib::MapBytes(map, p, 8);
    p += 8;
  }
  textlib::MapBytes(map, p, static_cast<std::size_t>(end - p));
}

bool Document::RewriteCharset(Charset target) {
  const std::string_view to = textlib::EncodingOf(target).name;
  std::vector<Span> edits;
  if (const auto xml = XmlEncoding()) {
    const auto named =
        textlib::CharsetOfLabel(std::string_view(text_.data() + xml->begin, xml->end - xml->begin));
    if (named && *named != target) edits.push_back(*xml);
  }
  for (const Span& span : Declarations()) {
    ForEachLabel(span, [&](Span token, Charset charset) {
      if (charset != target) edits.push_back(token);
    });
  }
  // A label inside the XML declaration after the word CHARSET is edited once.
  std::sort(edits.begin(), edits.end(), [](Span a, Span b) { return a.begin < b.begin; });
  edits.erase(std::unique(edits.begin(), edits.end(),
                          [](Span kept, Span next) { return next.begin < kept.end; }),
              edits.end());
  if (edits.empty()) return false;
  Replaced();
  if (edits.size() <= 4) {
    // A page declares once or twice: move the tail a few times rather than
    // copy the whole text.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
      text_.replace(e->begin, e->end - e->begin, to);
    }
    return true;
  }
  std::string out;
  platform::ReserveLarge(out, text_.size() + edits.size() * to.size());
  std::size_t copied = 0;
  for (const Span& e : edits) {
    out.append(text_, copied, e.begin - copied);
    out += to;
    copied = e.end;
  }
  out.append(text_, copied);
  text_ = std::move(out);
  return true;
}

}  // namespace convert
