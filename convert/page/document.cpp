#include "convert/page/document.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/page/transcode.h"
#include "convert/page/vector_runs.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/large_buffer.h"
#include "textlib/byte_maps.h"
#include "textlib/encodings.h"
#include "textlib/multi_byte.h"

namespace convert {

namespace {

// Which of the 16 bytes from q are zero, which are CR and which are LF: one
// bit each, the first byte's lowest.
struct ControlBits {
  unsigned zero, cr, lf;
};

ControlBits ControlBitsAt(const unsigned char* q) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  return {static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128()))),
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')))),
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))))};
#else
  ControlBits bits{0, 0, 0};
  for (unsigned k = 0; k < 16; ++k) {
    bits.zero |= unsigned{q[k] == 0} << k;
    bits.cr |= unsigned{q[k] == '\r'} << k;
    bits.lf |= unsigned{q[k] == '\n'} << k;
  }
  return bits;
#endif
}

}  // namespace

bool FollowsLoadRules(std::string_view raw) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  std::size_t i = 0;
  // A block at a time: no zero, each LF right after a CR and each CR right
  // before an LF (the CR that ends a block carried over to the next). A line
  // passes without a branch of its own.
  unsigned carry = 0;  // the last block ended with a CR
  if (vector_runs::Available()) {
    i = vector_runs::LoadRulesBlocks(raw.data(), n, carry);
    if (i > n) return false;
  }
  for (; n - i >= 16; i += 16) {
    const ControlBits bits = ControlBitsAt(p + i);
    if (bits.zero != 0 || bits.lf != (((bits.cr << 1) | carry) & 0xFFFFu)) {
      return false;
    }
    carry = bits.cr >> 15;
  }
  if (carry != 0 && (i == n || p[i] != '\n')) return false;
  i += carry;
  for (; i < n; ++i) {
    if (p[i] == '\0' || p[i] == '\n') return false;  // an LF here has no CR before it
    if (p[i] == '\r') {
      if (i + 1 == n || p[i + 1] != '\n') return false;
      ++i;
    }
  }
  return true;
}

std::string NormalizeLineBreaks(std::string_view raw) {
  std::string out;
  NormalizeLineBreaksInto(raw, out);
  return out;
}

void NormalizeLineBreaksInto(std::string_view raw, std::string& out, std::span<std::size_t> marks) {
  raw = raw.substr(0, raw.find('\0'));
  // Room for a line break in 16 made two bytes, and for a block's store past
  // the end; more is made as a text needs it.
  constexpr std::size_t kSlack = 64 + 2;
  const std::size_t n = raw.size();
  std::size_t room = n + n / 16 + kSlack;
  platform::ReserveLarge(out, room);
  out.resize(room);
  const char* const p = raw.data();
  const bool vector = VectorRunsOn();
  std::size_t i = 0;
  std::size_t o = 0;
  std::size_t mark = 0;
  while (true) {
    if (room - o < n - i + kSlack) {
      // Every line break so far has been made two bytes: make room for as many again.
      room = std::max(room + room / 2, o + 2 * (n - i) + kSlack);
      out.resize(room);
    }
    // A line at a time: copied up to its break, then the break written as CR LF.
    std::size_t line = 0;
    if (vector) {
      line = vector_runs::CopyToLineBreak(p + i, n - i, out.data() + o);
    } else {
      const auto* brk = static_cast<const char*>(std::memchr(p + i, '\n', n - i));
      const auto* cr =
          static_cast<const char*>(std::memchr(p + i, '\r', (brk ? brk : p + n) - (p + i)));
      line = static_cast<std::size_t>((cr ? cr : brk ? brk : p + n) - (p + i));
      std::memcpy(out.data() + o, p + i, line);
    }
    // The marks before the break move by as many bytes as were added before them.
    for (; mark < marks.size() && marks[mark] <= i + line; ++mark) marks[mark] += o - i;
    i += line;
    o += line;
    if (i == n) break;
    out[o++] = '\r';
    out[o++] = '\n';
    i += (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
  }
  for (; mark < marks.size(); ++mark) marks[mark] += o - i;
  out.resize(o);
}

void Document::Load(std::string_view raw) {
  Keep(NormalizeLineBreaks(raw));
  breaks_ = LineBreaks::kCrLf;
}

void Document::Take(std::string raw) {
  const bool as_is = FollowsLoadRules(raw);
  Keep(as_is ? std::move(raw) : NormalizeLineBreaks(raw));
  as_taken_ = as_is;
  breaks_ = LineBreaks::kCrLf;
}

void Document::TakeAsIs(std::string raw) {
  Replace(std::move(raw));
  as_taken_ = true;
  breaks_ = LineBreaks::kKept;
}

std::string_view Document::LineBreak() const {
  const std::size_t at = text_.find_first_of("\r\n");
  if (at == std::string::npos) return breaks_ == LineBreaks::kKept ? "\n" : "\r\n";
  if (text_[at] == '\n') return "\n";
  return at + 1 < text_.size() && text_[at + 1] == '\n' ? "\r\n" : "\r";
}

void Document::Keep(std::string text) {
  if (text.size() > kMemoCapacity) platform::ThrowOverCapacity();
  KeepRoom(std::exchange(text_, std::move(text)));
  Replaced();
}

bool Document::DecodeUtf16(Charset from) {
  std::string decoded;
  textlib::DecodeToUtf8(from, text_, decoded);
  if (decoded.find('\0') != std::string::npos) return false;
  const LineBreaks breaks = breaks_;
  Replace(breaks == LineBreaks::kCrLf ? NormalizeLineBreaks(decoded) : std::move(decoded));
  breaks_ = breaks;
  return true;
}

void Document::Replace(std::string text) {
  KeepRoom(std::exchange(text_, std::move(text)));
  Replaced();
}

std::string Document::TakeRoom(std::size_t wanted) {
  // The smallest that holds wanted, or else the largest.
  const auto better = [wanted](const std::string& a, const std::string& b) {
    const bool a_fits = a.capacity() >= wanted;
    if (a_fits != (b.capacity() >= wanted)) return a_fits;
    return a_fits ? a.capacity() < b.capacity() : a.capacity() > b.capacity();
  };
  std::string* best = &spare_[0];
  for (std::string& room : spare_)
    if (better(room, *best)) best = &room;
  return std::exchange(*best, std::string());
}

void Document::KeepRoom(std::string room) {
  if (room.capacity() > kSpareRoom) return;
  std::string* smallest = &spare_[0];
  for (std::string& kept : spare_)
    if (kept.capacity() < smallest->capacity()) smallest = &kept;
  if (room.capacity() > smallest->capacity()) *smallest = std::move(room);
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

void Document::SetKind(PageKind kind) {
  kind_ = kind;
  declarations_known_ = false;
  declarations_.clear();
}

const std::vector<Declaration>& Document::Declarations() const {
  if (declarations_known_) return declarations_;
  declarations_ = FindDeclarations(text_, kind_);
  declarations_known_ = true;
  return declarations_;
}

std::vector<Declaration> Document::Metas() const {
  std::vector<Declaration> metas;
  for (const Declaration& d : Declarations()) {
    if (d.kind == Declaration::Kind::kMeta) metas.push_back(d);
  }
  return metas;
}

void Document::ReplaceKnowingMetas(std::string text, std::vector<Declaration> metas) {
  Replace(std::move(text));
  if (std::optional<Declaration> opening = OpeningDeclaration(text_, kind_)) {
    declarations_.push_back(*opening);
  }
  if (kind_ == PageKind::kHtml) {
    declarations_.insert(declarations_.end(), metas.begin(), metas.end());
  }
  declarations_known_ = true;
}

void Document::LoadFile(const std::string& path) {
  SetKind(PageKindOf(path));
  Take(platform::ReadWholeFile(path, kMemoCapacity));
}

void Document::SaveFile(const std::string& path) const {
  platform::ReplaceOwnFile(path, text_);
}

std::optional<Charset> Document::DetectCharset() const {
  return BrowserCharset(text_, Declarations());
}

void RecodeLetters(textlib::LetterRecoding recoding, std::string& text) {
  const textlib::ByteMap& map = textlib::MapOf(recoding);
  // Both maps keep ASCII as it is, and markup is mostly ASCII: eight bytes
  // without a high bit are passed over at once.
  char* p = text.data();
  char* const end = p + text.size();
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080u) != 0) textlib::MapBytes(map, p, 8);
    p += 8;
  }
  textlib::MapBytes(map, p, static_cast<std::size_t>(end - p));
}

void Document::RecodeText(textlib::LetterRecoding recoding) {
  as_taken_ = false;
  RecodeLetters(recoding, text_);
}

bool Document::RewriteCharset(Charset target) {
  const std::string_view to = textlib::EncodingOf(target).name;
  struct Span {
    std::size_t begin, end;
  };
  std::vector<Span> edits;
  for (const Declaration& d : Declarations()) {
    // A label no encoding has is replaced too: no declaration is left naming
    // something else than the page's encoding.
    if (Relabels(d, text_, target)) edits.push_back({d.begin, d.end});
  }
  // In the order they stand: an XML declaration that closes only after a
  // <meta> has its label after the meta's, though it is found first.
  std::sort(edits.begin(), edits.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::erase_if(edits, [last = std::size_t{0}](const Span& e) mutable {
    const bool overlaps = e.begin < last;
    if (!overlaps) last = e.end;
    return overlaps;
  });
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
  // Written into the room the last rewrite left, which takes this text's room
  // in turn: converting piece after piece touches no fresh memory.
  const std::size_t size = text_.size() + edits.size() * to.size();
  std::string out = TakeRoom(size);
  out.clear();
  platform::ReserveLarge(out, size);
  std::size_t copied = 0;
  for (const Span& e : edits) {
    out.append(text_, copied, e.begin - copied);
    out += to;
    copied = e.end;
  }
  out.append(text_, copied);
  text_.swap(out);
  KeepRoom(std::move(out));
  return true;
}

}  // namespace convert
