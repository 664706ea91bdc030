/*
 * Turns a page's bytes into the characters they stand for, so that pages in different charsets or
 * with different escapes can be compared as text. ReadPage walks the bytes once; at each "&" or
 * backslash it asks the MarkupContext which kind of escape applies there, and a helper decodes it
 * and gives the length to skip. Whatever is not an escape is decoded by the charset. Encoded goes
 * the other way, from UTF-8 text to a charset's bytes, and writes no escapes.
 */
#include "tests/support/page_reading.h"

#include <cstdint>

#include "platform/utf8.h"
#include "textlib/encodings.h"

namespace testing_support {
namespace {

// The -1 for a character that is no hex digit is what ends or rejects a run of digits in the
// callers.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// &#N; or &#xH; at text[at]: the code point and the length, or length 0.
std::pair<char32_t, std::size_t> Reference(std::string_view text, std::size_t at) {
  // The caller has already seen "&#", so reading starts after those two characters.
  std::size_t i = at + 2;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  std::uint32_t value = 0;
  const std::size_t digits_from = i;
  // At most eight digits are read, which keeps value within 32 bits even for eight hex ones.
  // "&#1055;" gives 1055 and length 7, the ";" included; without the ";" the length is 0.
  for (; i < text.size() && i - digits_from < 8; ++i) {
    const int d = hex ? HexValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  if (i == digits_from || i >= text.size() || text[i] != ';') return {0, 0};
  return {static_cast<char32_t>(value), i + 1 - at};
}

// \uXXXX at text[at]: the 16-bit unit, or -1.
long ScriptUnit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int d = HexValue(text[k]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// A backslash before any other character stands for that character: an ASCII
// one is taken here, a wider one is decoded next. Returns the bytes taken.
std::size_t SelfEscapeLength(std::string_view text, std::size_t at, std::u32string& out) {
  // The caller makes sure that a byte follows the backslash. For a byte of 0x80 or more only the
  // backslash is skipped, and the main loop then decodes the character by the page's charset. An
  // ASCII one is consumed here, so a second backslash or an "&" does not start an escape of its
  // own.
  const auto next = static_cast<unsigned char>(text[at + 1]);
  if (next >= 0x80) return 1;
  out += static_cast<char32_t>(next);
  return 2;
}

}  // namespace

std::optional<std::u32string> ReadPage(std::string_view bytes, convert::Charset charset,
                                       convert::PageKind kind) {
  std::u32string out;
  std::size_t i = 0;
  // A UTF-8 byte order mark is not part of the text.
  if (charset == convert::Charset::kUtf8 && bytes.starts_with("\xEF\xBB\xBF")) i = 3;
  convert::MarkupContext context(bytes, kind);
  const textlib::CodeTable* table = textlib::EncodingOf(charset).to_unicode;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '&' || c == '\\') {
      const convert::Escape escape = context.At(i);
      // Only numeric references are decoded. A named one, or one that Reference rejects, falls
      // through and its "&" is read as an ordinary character.
      if (c == '&' && escape == convert::Escape::kReference && i + 1 < bytes.size() &&
          bytes[i + 1] == '#') {
        if (const auto [code, length] = Reference(bytes, i); length != 0) {
          out += code;
          i += length;
          continue;
        }
      }
      if (c == '\\' && escape == convert::Escape::kScript && i + 1 < bytes.size()) {
        const long unit = ScriptUnit(bytes, i);
        const long low = unit >= 0xD800 && unit < 0xDC00 ? ScriptUnit(bytes, i + 6) : -1;
        if (low >= 0xDC00 && low < 0xE000) {
          out += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          i += 12;
          continue;
        }
        if (unit >= 0) {
          out += static_cast<char32_t>(unit);
          i += 6;
          continue;
        }
        i += SelfEscapeLength(bytes, i, out);
        continue;
      }
      if (c == '\\' && escape == convert::Escape::kStyle && i + 1 < bytes.size()) {
        std::size_t k = i + 1;
        std::uint32_t value = 0;
        // Takes up to six hex digits. One blank after them belongs to the escape: "\41F x" gives
        // U+041F and then "x", with no blank between.
        while (k < bytes.size() && k - i <= 6 && HexValue(bytes[k]) >= 0) {
          value = value * 16 + static_cast<std::uint32_t>(HexValue(bytes[k++]));
        }
        if (k > i + 1) {
          if (k < bytes.size() && IsBlank(bytes[k])) ++k;
          out += static_cast<char32_t>(value);
          i = k;
          continue;
        }
        i += SelfEscapeLength(bytes, i, out);
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += static_cast<char32_t>(b);
      // ASCII bytes stand for themselves in each charset, so the table is consulted only from 0x80
      // up. A charset without a table is decoded as UTF-8.
      ++i;
    } else if (table != nullptr) {
      out += (*table)[b];
      ++i;
    } else {
      const platform::CodePoint u = platform::NextCodePoint(bytes, i);
      // One malformed sequence rejects the whole page, so no partly read text is returned.
      if (!u.valid) return std::nullopt;
      out += u.value;
      i += u.length;
    }
  }
  return out;
}

std::string Encoded(std::string_view utf8, convert::Charset charset) {
  if (charset == convert::Charset::kUtf8) return std::string(utf8);
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const platform::CodePoint c = platform::NextCodePoint(utf8, at);
    // Each character becomes exactly one byte: its own value if ASCII, otherwise what ByteOf gives
    // for the charset.
    out.push_back(static_cast<char>(c.value < 0x80 ? c.value : textlib::ByteOf(charset, c.value)));
    at += c.length;
  }
  return out;
}

}  // namespace testing_support
