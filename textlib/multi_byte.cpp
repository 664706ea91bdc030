/*
 * Decodes a whole text through an ICU converter into UTF-16 units, one fixed buffer at a time, and
 * rewrites those as UTF-8. Bytes ICU cannot read go through a callback, which puts a substitute
 * into the same stream of units and keeps the count that is returned. ICU's offset for a unit
 * leads back to its source byte, so the caller's marks move from input to output positions in the
 * same pass.
 */
#include "textlib/multi_byte.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/utf8.h"
#include "textlib/encodings.h"

namespace textlib {
namespace {

struct CloseConverter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

struct Unreadable {
  std::size_t count = 0;
  // gb18030 and GBK read the lone byte 0x80 as the euro sign, as Windows
  // does, where ICU reads no character.
  bool euro_at_0x80 = false;
};

// Counts what the decoder could not read, and writes U+FFFD for it, as the
// standard's decoders do (ICU's own choice would be U+001A in places).
void ReplaceUnreadable(const void* context, UConverterToUnicodeArgs* args, const char* bytes,
                       int32_t length, UConverterCallbackReason reason, UErrorCode* error) {
  // Reasons past this one are reset, close and clone notices, not bad bytes. The close notice
  // comes after the Unreadable object is gone, since the converter is declared before it, so
  // context must not be touched here.
  if (reason > UCNV_IRREGULAR) return;
  auto& unreadable = *static_cast<Unreadable*>(const_cast<void*>(context));
  *error = U_ZERO_ERROR;
  if (unreadable.euro_at_0x80 && length == 1 && static_cast<unsigned char>(bytes[0]) == 0x80) {
    static constexpr UChar kEuro[] = {0x20AC};
    ucnv_cbToUWriteUChars(args, kEuro, 1, 0, error);
    return;
  }
  ++unreadable.count;
  static constexpr UChar kReplacement[] = {0xFFFD};
  ucnv_cbToUWriteUChars(args, kReplacement, 1, 0, error);
}

}  // namespace

std::size_t DecodeToUtf8(Charset from, std::string_view text, std::string& out,
                         std::span<std::size_t> marks) {
  const std::string name(EncodingOf(from).decoder);
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.c_str(), &error));
  if (U_FAILURE(error)) throw std::logic_error("ICU lacks the converter " + name);
  Unreadable unreadable;
  unreadable.euro_at_0x80 = from == Charset::kGbk || from == Charset::kGb18030;
  ucnv_setToUCallBack(converter.get(), ReplaceUnreadable, &unreadable, nullptr, nullptr, &error);
  out.clear();
  out.reserve(text.size() + text.size() / 2 + 16);

  constexpr std::size_t kUnits = 4096;
  std::array<UChar, kUnits> units;
  std::array<int32_t, kUnits> offsets;
  const char* source = text.data();
  const char* const end = text.data() + text.size();
  std::size_t mark = 0;
  char32_t high = 0;  // a lead surrogate waiting for its trail
  bool flushed = false;
  while (!flushed) {
    const char* const chunk = source;
    UChar* target = units.data();
    error = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, units.data() + kUnits, &source, end, offsets.data(),
                   true, &error);
    // A full buffer is no failure: source has advanced, ICU holds what did not fit, and the next
    // pass goes on from there.
    if (error != U_BUFFER_OVERFLOW_ERROR) {
      if (U_FAILURE(error)) throw std::runtime_error(u_errorName(error));
      flushed = true;
    }
    const auto count = static_cast<std::size_t>(target - units.data());
    for (std::size_t k = 0; k < count; ++k) {
      const UChar unit = units[k];
      // high is kept across passes, so a pair split by the buffer's end still joins.
      if (high != 0) {
        if (U16_IS_TRAIL(unit)) {
          platform::AppendUtf8(out, U16_GET_SUPPLEMENTARY(high, unit));
          high = 0;
          continue;
        }
        platform::AppendUtf8(out, 0xFFFD);
        high = 0;
      }
      if (offsets[k] >= 0) {
        const auto at =
            static_cast<std::size_t>(chunk - text.data()) + static_cast<std::size_t>(offsets[k]);
        // Runs before the unit is appended, so out.size() is where its character starts. Two GBK
        // characters of two bytes, three each in UTF-8, turn marks 0, 2, 3 into 0, 3, 6: the last
        // lies inside the second character and falls to the end.
        for (; mark < marks.size() && marks[mark] <= at; ++mark) marks[mark] = out.size();
      }
      if (U16_IS_LEAD(unit)) {
        high = unit;
      } else {
        platform::AppendUtf8(out, U16_IS_TRAIL(unit) ? 0xFFFD : unit);
      }
    }
  }
  if (high != 0) platform::AppendUtf8(out, 0xFFFD);
  for (; mark < marks.size(); ++mark) marks[mark] = out.size();
  return unreadable.count;
}

}  // namespace textlib
