/*
 * Converts a page's text from one charset to another, writing an escape where the target has no
 * byte for a character. Transcode copies runs of ASCII unchanged and takes what lies between them
 * one character at a time: 8-bit sources go through lookup tables built on first use, UTF-8
 * sources through DecodeUtf8. A character left without a byte in the target goes to EscapeWriter,
 * which asks the markup context at its source offset what form fits there. The first character
 * that can be neither decoded nor escaped ends the conversion with a failure in place of the text.
 */
#include "convert/transcode.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/large_buffer.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The end of the run of ASCII bytes that starts at, eight bytes at a time.
std::size_t AsciiRunEnd(std::string_view text, std::size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const char* const p = text.data();
  // Needs at <= text.size(): the subtraction is unsigned and would wrap.
  while (text.size() - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p + at, 8);
    const std::uint64_t high = word & kHighBits;
    // The word is read little-endian, so its lowest set bit belongs to the earliest byte: with the
    // third byte the first one above 0x7F, bit 23 is set and 23 / 8 gives offset 2.
    if (high != 0) return at + static_cast<std::size_t>(std::countr_zero(high) / 8);
    at += 8;
  }
  while (at < text.size() && static_cast<unsigned char>(p[at]) < 0x80) ++at;
  return at;
}

// For an 8-bit pair: each byte's image in the target, or kNoByte.
constexpr std::uint16_t kNoByte = 0x100;
using DirectMap = std::array<std::uint16_t, 256>;

DirectMap MakeDirect(Charset from, Charset to) {
  const textlib::CodeTable& table = *textlib::EncodingOf(from).to_unicode;
  DirectMap map{};
  for (int b = 0; b < 256; ++b) {
    const std::uint8_t image = textlib::ByteOf(to, table[b]);
    // ByteOf answers 0 for a character without a byte in the target, so 0 is a real image only for
    // byte 0. kNoByte lies just past the byte range, which is why entries are 16 bits wide.
    map[b] = (image != 0 || b == 0) ? image : kNoByte;
  }
  return map;
}

const DirectMap& Direct(Charset from) {
  static const DirectMap kFromWindows = MakeDirect(Charset::kWindows1251, Charset::kKoi8r);
  static const DirectMap kFromKoi = MakeDirect(Charset::kKoi8r, Charset::kWindows1251);
  return from == Charset::kWindows1251 ? kFromWindows : kFromKoi;
}

// For an 8-bit source into UTF-8: each byte's UTF-8 bytes.
struct Utf8Bytes {
  char bytes[4];
  std::uint8_t length;
};
using Utf8Map = std::array<Utf8Bytes, 256>;

Utf8Map MakeUtf8Map(Charset from) {
  const textlib::CodeTable& table = *textlib::EncodingOf(from).to_unicode;
  Utf8Map map{};
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.clear();
    AppendUtf8(bytes, table[b]);
    // AppendUtf8 writes at most four bytes, so the fixed array always holds them.
    std::memcpy(map[b].bytes, bytes.data(), bytes.size());
    map[b].length = static_cast<std::uint8_t>(bytes.size());
  }
  return map;
}

const Utf8Map& ToUtf8(Charset from) {
  static const Utf8Map kFromWindows = MakeUtf8Map(Charset::kWindows1251);
  static const Utf8Map kFromKoi = MakeUtf8Map(Charset::kKoi8r);
  return from == Charset::kWindows1251 ? kFromWindows : kFromKoi;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Writes the escape for a character the target lacks.
class EscapeWriter {
 public:
  EscapeWriter(std::string_view text, PageKind kind) : text_(text), context_(text, kind) {}

  // The escape for code_point, standing at offset with length bytes, onto
  // out; false when none fits there.
  bool Write(std::string& out, char32_t code_point, std::size_t offset, std::size_t length) {
    // offset and length refer to the source text, not to out, whose positions drift apart from it
    // as characters change size.
    switch (context_.At(offset)) {
      case Escape::kReference:
        // Browsers read &#128; to &#159; as Windows-1252 characters.
        if (code_point >= 0x80 && code_point <= 0x9F) return false;
        out += "&#";
        out += std::to_string(static_cast<std::uint32_t>(code_point));
        out += ';';
        return true;
      case Escape::kScript:
        if (code_point > 0xFFFF) {
          const char32_t v = code_point - 0x10000;
          OpenEscape(out);
          out += 'u';
          AppendHex(out, 0xD800 + (v >> 10), 4);
          out += "\\u";
          AppendHex(out, 0xDC00 + (v & 0x3FF), 4);
        } else {
          OpenEscape(out);
          out += 'u';
          AppendHex(out, code_point, 4);
        }
        return true;
      case Escape::kStyle: {
        OpenEscape(out);
        // Six digits are the most a style escape may have, so a following letter or digit of the
        // page is not read as part of it: U+00AB becomes \0000AB.
        AppendHex(out, code_point, 6);
        // A blank after a style escape belongs to the escape: keep the page's own.
        const std::size_t next = offset + length;
        if (next < text_.size() && IsBlank(text_[next])) out += ' ';
        return true;
      }
      case Escape::kNone:
        break;
    }
    return false;
  }

 private:
  // Starts an escape with a backslash, unless the page's own backslash stands
  // right before: "\«" already escapes the character, so it becomes "\u00AB".
  static void OpenEscape(std::string& out) {
    std::size_t run = 0;
    while (run < out.size() && out[out.size() - 1 - run] == '\\') ++run;
    // An even run is made of complete escaped backslashes, so a new one is needed; in an odd run
    // the last backslash is still open and serves for this escape.
    if (run % 2 == 0) out += '\\';
  }

  std::string_view text_;
  MarkupContext context_;
};

}  // namespace

// Decodes the sequence at at, which must lie inside text. Length 0 means malformed or cut off, but
// an ASCII byte gets it too, so callers must step over ASCII first. D0 96 gives (0x10 << 6) | 0x16
// = U+0416.
Utf8Char DecodeUtf8(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const std::size_t left = text.size() - at;
  const unsigned char b0 = p[0];
  const auto cont = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return i < left && p[i] >= low && p[i] <= high;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (cont(1)) return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F)), 2};
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    // The narrowed range for the second byte rejects overlong forms after E0 and surrogates after
    // ED; below, the same is done after F0 for overlong forms and after F4 for values past
    // U+10FFFF.
    const unsigned char low = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = b0 == 0xED ? 0x9F : 0xBF;
    if (cont(1, low, high) && cont(2)) {
      return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), 3};
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned char low = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b0 == 0xF4 ? 0x8F : 0xBF;
    if (cont(1, low, high) && cont(2) && cont(3)) {
      return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) |
                                    ((p[2] & 0x3F) << 6) | (p[3] & 0x3F)),
              4};
    }
  }
  return {0, 0};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Transcoded Transcode(std::string_view text, Charset from, Charset to, PageKind kind) {
  Transcoded result;
  std::string& out = result.text;
  const bool from_utf8 = from == Charset::kUtf8;
  const bool to_utf8 = to == Charset::kUtf8;
  // Most letters of a Cyrillic page double in size in UTF-8; the extra eighth leaves room for
  // escapes. This is only an estimate, and out can still grow past it.
  platform::ReserveLarge(out, (to_utf8 ? 2 : 1) * text.size() + text.size() / 8 + 64);
  EscapeWriter escapes(text, kind);
  // Failing returns a fresh result, so the text converted so far is never handed back as if it
  // were complete.
  const auto fail = [&](TranscodeFailure failure, char32_t c) {
    Transcoded failed;
    failed.failure = failure;
    failed.unwritable = c;
    return failed;
  };

  // A leading mark is dropped, or it would be decoded as the character U+FEFF and need a byte or
  // an escape. Offsets still count from the start of text, as EscapeWriter expects.
  std::size_t i = from_utf8 && text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const char* const p = text.data();
  while (i < text.size()) {
    const std::size_t run_end = AsciiRunEnd(text, i);
    out.append(p + i, run_end - i);
    i = run_end;
    if (i == text.size()) break;

    const auto b = static_cast<unsigned char>(p[i]);
    char32_t code_point;
    std::size_t length = 1;
    if (!from_utf8) {
      if (to_utf8) {
        const Utf8Bytes& bytes = ToUtf8(from)[b];
        out.append(bytes.bytes, bytes.length);
        ++i;
        continue;
      }
      const std::uint16_t image = Direct(from)[b];
      if (image != kNoByte) {
        out += static_cast<char>(image);
        ++i;
        continue;
      }
      code_point = (*textlib::EncodingOf(from).to_unicode)[b];
    } else {
      const Utf8Char c = DecodeUtf8(text, i);
      if (c.length == 0) return fail(TranscodeFailure::kInvalidUtf8, 0);
      code_point = c.code_point;
      length = c.length;
      // Testing for 0 is enough here: ASCII was copied above, so code_point is never U+0000.
      if (const std::uint8_t image = textlib::ByteOf(to, code_point); image != 0) {
        out += static_cast<char>(image);
        i += length;
        continue;
      }
    }
    if (!escapes.Write(out, code_point, i, length)) {
      return fail(TranscodeFailure::kNoEscape, code_point);
    }
    // Counts escapes of every form, script and style ones included.
    ++result.references;
    i += length;
  }
  return result;
}

}  // namespace convert
