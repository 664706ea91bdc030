#include "convert/page/transcode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "convert/page/vector_runs.h"

#include "platform/large_buffer.h"
#include "platform/utf8.h"
#include "textlib/char_class.h"
#include "textlib/encodings.h"
#include "textlib/multi_byte.h"

namespace convert {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// For an 8-bit pair: each byte's image in the target, or kNoByte.
constexpr std::uint16_t kNoByte = 0x100;
using DirectMap = std::array<std::uint16_t, 256>;

DirectMap MakeDirect(Charset from, Charset to) {
  const textlib::CodeTable& table = *textlib::EncodingOf(from).to_unicode;
  DirectMap map{};
  for (int b = 0; b < 256; ++b) {
    const std::uint8_t image = textlib::ByteOf(to, table[b]);
    map[b] = (image != 0 || b == 0) ? image : kNoByte;
  }
  return map;
}

std::size_t IndexOf(Charset charset) {
  return static_cast<std::size_t>(charset);
}

std::atomic<bool> vector_runs_wanted{true};

bool VectorRuns() {
  return vector_runs_wanted.load(std::memory_order_relaxed) && vector_runs::Available();
}

// An 8-bit pair's map, and its high half for the vector run when the two
// share their ASCII.
struct DirectRuns {
  DirectMap map;
  vector_runs::HighImages high;
  bool same_ascii;
};

DirectRuns MakeDirectRuns(Charset from, Charset to) {
  DirectRuns runs{MakeDirect(from, to), {}, true};
  for (int b = 0; b < 0x80; ++b) runs.same_ascii = runs.same_ascii && runs.map[b] == b;
  for (int b = 0x80; b < 0x100; ++b)
    runs.high[b - 0x80] = runs.map[b] == kNoByte ? 0 : static_cast<std::uint8_t>(runs.map[b]);
  return runs;
}

// Something made once for each index when first asked for, from any thread.
template <typename T, std::size_t kCount>
class MadeOnce {
 public:
  template <typename Make>
  const T& Get(std::size_t index, Make make) {
    std::call_once(made_[index], [&] { items_[index] = std::make_unique<T>(make()); });
    return *items_[index];
  }

 private:
  std::array<std::once_flag, kCount> made_;
  std::array<std::unique_ptr<T>, kCount> items_;
};

constexpr std::size_t kEncodingCount = static_cast<std::size_t>(Charset::kReplacement) + 1;

// Every pair of 8-bit encodings has its map, made when first used.
const DirectRuns& Direct(Charset from, Charset to) {
  static MadeOnce<DirectRuns, kEncodingCount * kEncodingCount> maps;
  return maps.Get(IndexOf(from) * kEncodingCount + IndexOf(to),
                  [&] { return MakeDirectRuns(from, to); });
}

// For an 8-bit source into UTF-8: each byte's UTF-8 bytes.
struct Utf8Bytes {
  char bytes[4];
  std::uint8_t length;
};
using Utf8Map = std::array<Utf8Bytes, 256>;

// The map, and the two-byte forms of the high bytes for the vector run when
// every ASCII byte stands for itself.
struct Utf8Runs {
  Utf8Map map;
  vector_runs::TwoByteForms forms;
  bool same_ascii;
};

Utf8Runs MakeUtf8Runs(Charset from) {
  const textlib::CodeTable& table = *textlib::EncodingOf(from).to_unicode;
  Utf8Runs runs{};
  Utf8Map& map = runs.map;
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.clear();
    platform::AppendUtf8(bytes, table[b]);
    std::memcpy(map[b].bytes, bytes.data(), bytes.size());
    map[b].length = static_cast<std::uint8_t>(bytes.size());
  }
  runs.same_ascii = true;
  for (int b = 0; b < 0x80; ++b)
    runs.same_ascii = runs.same_ascii && map[b].length == 1 && map[b].bytes[0] == b;
  for (int b = 0x80; b < 0x100; ++b) {
    if (map[b].length != 2) continue;
    runs.forms.lead[b - 0x80] = static_cast<std::uint8_t>(map[b].bytes[0]);
    runs.forms.trail[b - 0x80] = static_cast<std::uint8_t>(map[b].bytes[1]);
  }
  return runs;
}

const Utf8Runs& ToUtf8(Charset from) {
  static MadeOnce<Utf8Runs, kEncodingCount> maps;
  return maps.Get(IndexOf(from), [&] { return MakeUtf8Runs(from); });
}

char* PutHex(char* dst, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    *dst++ = kDigits[(value >> shift) & 0xF];
  return dst;
}

char* PutDecimal(char* dst, std::uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *dst++ = digits[--n];
  return dst;
}

// The longest escape: two \uXXXX units.
constexpr std::size_t kLongestEscape = 12;

// Writes the escape for a character the target lacks.
class EscapeWriter {
 public:
  EscapeWriter(std::string_view text, PageKind kind, std::span<const KnownEscape> known)
      : text_(text), context_(text, kind), known_(known) {}

  // Writes the escape for code_point, standing at offset with length bytes,
  // at dst (begin is where the output starts); the end of what it wrote, or
  // null when no escape fits there.
  char* Write(char* dst, const char* begin, char32_t code_point, std::size_t offset,
              std::size_t length) {
    const auto value = static_cast<std::uint32_t>(code_point);
    switch (At(offset)) {
      case Escape::kReference:
        // Browsers read &#128; to &#159; as Windows-1252 characters.
        if (value >= 0x80 && value <= 0x9F) return nullptr;
        *dst++ = '&';
        *dst++ = '#';
        dst = PutDecimal(dst, value);
        *dst++ = ';';
        return dst;
      case Escape::kScript:
        dst = OpenEscape(dst, begin);
        *dst++ = 'u';
        if (value > 0xFFFF) {
          const std::uint32_t v = value - 0x10000;
          dst = PutHex(dst, 0xD800 + (v >> 10), 4);
          *dst++ = '\\';
          *dst++ = 'u';
          return PutHex(dst, 0xDC00 + (v & 0x3FF), 4);
        }
        return PutHex(dst, value, 4);
      case Escape::kStyle: {
        dst = PutHex(OpenEscape(dst, begin), value, 6);
        // A blank after a style escape belongs to the escape: keep the page's own.
        const std::size_t next = offset + length;
        if (next < text_.size() && textlib::IsHtmlBlank(text_[next])) *dst++ = ' ';
        return dst;
      }
      case Escape::kNone:
        break;
    }
    return nullptr;
  }

 private:
  // Starts an escape with a backslash, unless the page's own backslash stands
  // right before: "\\«" already escapes the character, so it becomes "\\u00AB".
  static char* OpenEscape(char* dst, const char* begin) {
    std::size_t run = 0;
    while (dst - run > begin && dst[-1 - static_cast<std::ptrdiff_t>(run)] == '\\') ++run;
    if (run % 2 == 0) *dst++ = '\\';
    return dst;
  }

  // The escape that fits at offset: known, or else asked of the walk.
  Escape At(std::size_t offset) {
    while (next_known_ < known_.size() && known_[next_known_].offset < offset) ++next_known_;
    if (next_known_ < known_.size() && known_[next_known_].offset == offset)
      return known_[next_known_].escape;
    return context_.At(offset);
  }

  std::string_view text_;
  MarkupContext context_;
  std::span<const KnownEscape> known_;
  std::size_t next_known_ = 0;
};

// The output, written through a pointer into room made ahead, in the caller's
// string (whose room a caller converting piece after piece keeps).
class Output {
 public:
  Output(std::string& bytes, std::size_t expected) : bytes_(bytes) {
    // Room too small holds nothing worth copying as it grows.
    if (bytes_.capacity() < expected) bytes_.clear();
    platform::ReserveLarge(bytes_, expected);
    bytes_.resize(expected);
  }
  // Makes room for at least n more bytes after dst; returns dst where it now is.
  char* Room(char* dst, std::size_t n) {
    const auto used = static_cast<std::size_t>(dst - bytes_.data());
    if (bytes_.size() - used < n)
      bytes_.resize(std::max(bytes_.size() + bytes_.size() / 2, used + n));
    return bytes_.data() + used;
  }
  const char* Begin() const { return bytes_.data(); }
  char* Start() { return bytes_.data(); }
  void Finish(char* dst) { bytes_.resize(static_cast<std::size_t>(dst - bytes_.data())); }

 private:
  std::string& bytes_;
};

constexpr std::uint64_t kHighBits = 0x8080808080808080u;
// Input taken between two checks of the room left.
constexpr std::size_t kChunk = 1 << 14;
// Bytes looked at together on the fast paths below.
constexpr std::size_t kBlock = 16;

// True when none of the block's bytes at p has its high bit set.
bool AsciiBlock(const char* p) {
  std::uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return ((a | b) & kHighBits) == 0;
}

// Copies the block at src + i to out, both moved on, when a whole block is
// left and it is all ASCII; true when it did.
bool TakeAsciiBlock(const char* src, std::size_t n, std::size_t& i, char*& out) {
  if (n - i < kBlock || !AsciiBlock(src + i)) return false;
  std::memcpy(out, src + i, kBlock);
  out += kBlock;
  i += kBlock;
  return true;
}

// The bytes from src (n of them) that map to one byte each, written to dst a
// block at a time; stops before the first that has no image. Returns how
// many it took.
std::size_t PortableMapRun(const DirectMap& map, const char* src, std::size_t n, char*& dst) {
  std::size_t i = 0;
  char* out = dst;
  while (n - i >= kBlock) {
    if (AsciiBlock(src + i)) {
      std::memcpy(out, src + i, kBlock);
    } else {
      // Every byte is mapped, the block kept only when none lacks an image.
      std::uint16_t lacks = 0;
      for (std::size_t k = 0; k < kBlock; ++k) {
        const std::uint16_t image = map[static_cast<unsigned char>(src[i + k])];
        out[k] = static_cast<char>(image);
        lacks |= image;
      }
      if ((lacks & kNoByte) != 0) break;
    }
    out += kBlock;
    i += kBlock;
  }
  for (; i < n; ++i) {
    const std::uint16_t image = map[static_cast<unsigned char>(src[i])];
    if (image == kNoByte) break;
    *out++ = static_cast<char>(image);
  }
  dst = out;
  return i;
}

// Every byte from src (n of them) in UTF-8 at dst, which has room for three
// bytes a byte and four more.
void PortableUtf8Run(const Utf8Map& map, const char* src, std::size_t n, char*& dst) {
  std::size_t i = 0;
  char* out = dst;
  while (i < n) {
    if (TakeAsciiBlock(src, n, i, out)) continue;
    const std::size_t stop = std::min(n, i + kBlock);
    for (; i < stop; ++i) {
      const Utf8Bytes& bytes = map[static_cast<unsigned char>(src[i])];
      std::memcpy(out, bytes.bytes, 4);
      out += bytes.length;
    }
  }
  dst = out;
}

// For a UTF-8 source: the byte of the target for each code point below
// U+0800 (the one- and two-byte forms, where Cyrillic lies), 0 for none.
using TwoByteMap = std::array<std::uint8_t, 0x800>;

// The map, and its Cyrillic and Latin-1 rows for the vector run when every
// ASCII character is its own byte.
struct FromUtf8Runs {
  TwoByteMap map;
  vector_runs::CyrillicImages rows;
  bool same_ascii;
};

FromUtf8Runs MakeFromUtf8Runs(Charset to) {
  FromUtf8Runs runs{};
  for (char32_t c = 0; c < 0x800; ++c) runs.map[c] = textlib::ByteOf(to, c);
  runs.same_ascii = true;
  for (char32_t c = 1; c < 0x80; ++c) runs.same_ascii = runs.same_ascii && runs.map[c] == c;
  std::copy_n(runs.map.begin() + 0x80, runs.rows.c2.size(), runs.rows.c2.begin());
  std::copy_n(runs.map.begin() + 0x400, runs.rows.d0_d1.size(), runs.rows.d0_d1.begin());
  return runs;
}

const FromUtf8Runs& FromUtf8(Charset to) {
  static MadeOnce<FromUtf8Runs, kEncodingCount> maps;
  return maps.Get(IndexOf(to), [&] { return MakeFromUtf8Runs(to); });
}

// The UTF-8 text from src (n bytes) in the target, as far as it is ASCII or
// two-byte characters the target holds; stops before any other. Returns how
// many bytes it took.
std::size_t PortableFromUtf8Run(const TwoByteMap& images, const char* src, std::size_t n,
                                char*& dst) {
  std::size_t i = 0;
  char* out = dst;
  while (i < n) {
    if (TakeAsciiBlock(src, n, i, out)) continue;
    // A block's worth of characters one by one, then blocks again.
    for (const std::size_t stop = std::min(n, i + kBlock); i < stop;) {
      const auto lead = static_cast<unsigned char>(src[i]);
      if (lead < 0x80) {
        *out++ = static_cast<char>(lead);
        ++i;
        continue;
      }
      // Two bytes, C2-DF then a continuation byte: never overlong, never a surrogate.
      if (lead < 0xC2 || lead > 0xDF || n - i < 2) {
        dst = out;
        return i;
      }
      const auto next = static_cast<unsigned char>(src[i + 1]);
      const std::uint8_t image = images[((lead & 0x1Fu) << 6) | (next & 0x3Fu)];
      if ((next & 0xC0) != 0x80 || image == 0) {
        dst = out;
        return i;
      }
      *out++ = static_cast<char>(image);
      i += 2;
    }
  }
  dst = out;
  return i;
}

// The runs above, the vector ones first where the processor has them: the
// portable ones then take what the vector ones stopped at.
std::size_t MapRun(const DirectRuns& runs, bool vector, const char* src, std::size_t n,
                   char*& dst) {
  std::size_t i = 0;
  // The vector run stops only where a byte lacks an image, as the portable one does.
  if (vector && runs.same_ascii) i = vector_runs::MapHigh(runs.high, src, n, dst);
  return i + PortableMapRun(runs.map, src + i, n - i, dst);
}

void Utf8Run(const Utf8Runs& runs, bool vector, const char* src, std::size_t n, char*& dst) {
  if (!vector || !runs.same_ascii) return PortableUtf8Run(runs.map, src, n, dst);
  std::size_t i = 0;
  while (i < n) {
    i += vector_runs::ExpandToUtf8(runs.forms, src + i, n - i, dst);
    // A byte of three UTF-8 bytes.
    if (i < n) PortableUtf8Run(runs.map, src + i++, 1, dst);
  }
}

std::size_t FromUtf8Run(const FromUtf8Runs& runs, bool vector, const char* src, std::size_t n,
                        char*& dst) {
  if (!vector || !runs.same_ascii) return PortableFromUtf8Run(runs.map, src, n, dst);
  std::size_t i = 0;
  while (i < n) {
    i += vector_runs::NarrowFromUtf8(runs.rows, src + i, n - i, dst);
    if (i >= n) break;
    // One character of another two-byte row, or a stop.
    const std::size_t one = std::min<std::size_t>(n - i, 2);
    const std::size_t took = PortableFromUtf8Run(runs.map, src + i, one, dst);
    i += took;
    if (took < one) break;
  }
  return i;
}

// LackingPlaces for UTF-8 text, on processors with the vector runs: a byte at
// a time, decoding every character beyond ASCII, it would cost about what the
// walk it spares does.
bool LackingUtf8Places(std::string_view text, Charset to, std::vector<std::size_t>& places) {
  const FromUtf8Runs& runs = FromUtf8(to);
  if (!VectorRuns() || !runs.same_ascii) return false;
  struct Asked {
    std::string_view text;
    Charset to;
  };
  const Asked asked{text, to};
  const auto lacks = [](const void* context, std::size_t at) {
    const Asked& a = *static_cast<const Asked*>(context);
    const platform::CodePoint c = platform::NextCodePoint(a.text, at);
    return c.valid && textlib::ByteOf(a.to, c.value) == 0;
  };
  std::size_t i =
      vector_runs::AppendLackingUtf8(runs.rows, text.data(), text.size(), 0, places, lacks, &asked);
  for (; i < text.size(); ++i) {
    // A character starts at each byte but a trail (10xxxxxx).
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0xC0 && lacks(&asked, i))
      places.push_back(i);
  }
  return true;
}

}  // namespace

Transcoded Transcode(std::string_view text, Charset from, Charset to, PageKind kind) {
  Transcoded result;
  std::string out;
  TranscodeInto(text, from, to, kind, out, result);
  if (result.failure == TranscodeFailure::kNone) result.text = std::move(out);
  return result;
}

bool LackingPlaces(std::string_view text, Charset from, Charset to,
                   std::vector<std::size_t>& places) {
  places.clear();
  if (from == to || to == Charset::kUtf8) return false;
  if (from == Charset::kUtf8) return LackingUtf8Places(text, to, places);
  if (!textlib::EncodingOf(from).decoder.empty()) return false;
  const DirectRuns& runs = Direct(from, to);
  if (!runs.same_ascii) return false;
  std::size_t i =
      VectorRuns() ? vector_runs::AppendLacking(runs.high, text.data(), text.size(), 0, places) : 0;
  for (; i < text.size(); ++i) {
    if (runs.map[static_cast<unsigned char>(text[i])] == kNoByte) places.push_back(i);
  }
  return true;
}

void TranscodeInto(std::string_view text, Charset from, Charset to, PageKind kind, std::string& out,
                   Transcoded& result, std::span<std::size_t> marks, Relabel relabel,
                   std::span<const KnownEscape> known) {
  if (!textlib::EncodingOf(from).decoder.empty()) {
    // Read as UTF-8 first: markup is then ASCII where it stands, whatever the
    // multi-byte encoding made of it.
    std::string decoded;
    textlib::DecodeToUtf8(from, text, decoded, marks);
    return TranscodeInto(decoded, Charset::kUtf8, to, kind, out, result, marks, relabel);
  }
  const bool from_utf8 = from == Charset::kUtf8;
  const bool to_utf8 = to == Charset::kUtf8;
  // UTF-8 takes up to three bytes for a character of an 8-bit table, yet
  // rarely more than two: the room grows if a text needs it.
  const std::size_t widest = to_utf8 ? 3 : 1;
  Output output(out, (to_utf8 ? 2 : 1) * text.size() + text.size() / 8 + 64);
  EscapeWriter escapes(text, kind, known);
  result = Transcoded{};
  const auto fail = [&](TranscodeFailure failure, char32_t c) {
    result.failure = failure;
    result.unwritable = c;
    result.references = 0;
    out.clear();
  };

  const char* const p = text.data();
  const std::size_t size = text.size();
  std::size_t i = from_utf8 && text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  char* dst = output.Start();
  const DirectRuns* direct = (!from_utf8 && !to_utf8) ? &Direct(from, to) : nullptr;
  const textlib::CodeTable* to_unicode = textlib::EncodingOf(from).to_unicode;
  const Utf8Runs* to_utf8_map = (!from_utf8 && to_utf8) ? &ToUtf8(from) : nullptr;
  const FromUtf8Runs* two_byte = (from_utf8 && !to_utf8) ? &FromUtf8(to) : nullptr;
  const bool vector = VectorRuns();
  std::size_t mark = 0;  // the next mark to set
  // Sets the marks passed by now to where the output stands; a label to be
  // written anew is written here, in place of its bytes.
  const auto set_marks = [&] {
    for (; mark < marks.size() && marks[mark] <= i; ++mark) {
      if (mark % 2 == 0 && mark / 2 < relabel.pairs.size() && relabel.pairs[mark / 2] != 0 &&
          marks[mark] == i && mark + 1 < marks.size()) {
        marks[mark] = static_cast<std::size_t>(dst - output.Begin());
        dst = output.Room(dst, relabel.with.size());
        dst = std::copy(relabel.with.begin(), relabel.with.end(), dst);
        i = marks[++mark];
      }
      marks[mark] = static_cast<std::size_t>(dst - output.Begin());
    }
  };
  while (i < size) {
    set_marks();
    // A run stops at the next mark, so that it is set where it stands.
    const std::size_t stop = std::min({size, i + kChunk, mark < marks.size() ? marks[mark] : size});
    dst = output.Room(dst, widest * (stop - i) + kLongestEscape + 8);
    while (i < stop) {
      // Runs that need no escape, a block at a time.
      if (direct != nullptr) {
        i += MapRun(*direct, vector, p + i, stop - i, dst);
      } else if (from_utf8 && to_utf8) {
        // Decoded text, well-formed: copied as it is.
        dst = std::copy(p + i, p + stop, dst);
        i = stop;
      } else if (to_utf8_map != nullptr) {
        Utf8Run(*to_utf8_map, vector, p + i, stop - i, dst);
        i = stop;
      } else {
        i += FromUtf8Run(*two_byte, vector, p + i, stop - i, dst);
      }
      if (i >= stop) break;
      // The character the run stopped at: one the target lacks, or for a
      // UTF-8 source one of three or four bytes (or no valid UTF-8).
      char32_t code_point;
      std::size_t length = 1;
      if (direct != nullptr) {
        code_point = (*to_unicode)[static_cast<unsigned char>(p[i])];
      } else {
        const platform::CodePoint c = platform::NextCodePoint(text, i);
        if (!c.valid) return fail(TranscodeFailure::kInvalidUtf8, 0);
        code_point = c.value;
        length = c.length;
        if (const std::uint8_t image = textlib::ByteOf(to, code_point); image != 0) {
          *dst++ = static_cast<char>(image);
          i += length;
          continue;
        }
      }
      // An escape may outgrow the room made for one byte a byte.
      dst = output.Room(dst, kLongestEscape + widest * (stop - i) + 8);
      char* const written = escapes.Write(dst, output.Begin(), code_point, i, length);
      if (written == nullptr) return fail(TranscodeFailure::kNoEscape, code_point);
      dst = written;
      ++result.references;
      i += length;
    }
  }
  i = size;
  set_marks();
  output.Finish(dst);
}

}  // namespace convert

namespace convert {

void SetVectorRuns(bool on) {
  vector_runs_wanted.store(on, std::memory_order_relaxed);
}

bool VectorRunsOn() {
  return VectorRuns();
}

}  // namespace convert
