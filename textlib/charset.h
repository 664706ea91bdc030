// The encodings a page can be in: every encoding of the WHATWG Encoding
// Standard, which browsers follow.
#pragma once

namespace textlib {

// The first three are the window's targets, in the order of its choice; then
// the other encodings of Russian pages; then the rest, in the standard's order
// (textlib/encoding_data.inc, made by scripts/build_encodings.py).
enum class Charset {
  kWindows1251,
  kKoi8r,
  kUtf8,
  kIbm866,
  kIso88595,
  kMacCyrillic,
  kKoi8u,
  kIso88592,
  kIso88593,
  kIso88594,
  kIso88596,
  kIso88597,
  kIso88598,
  kIso88598I,
  kIso885910,
  kIso885913,
  kIso885914,
  kIso885915,
  kIso885916,
  kMacintosh,
  kWindows874,
  kWindows1250,
  kWindows1252,
  kWindows1253,
  kWindows1254,
  kWindows1255,
  kWindows1256,
  kWindows1257,
  kWindows1258,
  kXUserDefined,
  kGbk,
  kGb18030,
  kBig5,
  kEucJp,
  kIso2022Jp,
  kShiftJis,
  kEucKr,
  kUtf16Be,
  kUtf16Le,
  kReplacement,
};

}  // namespace textlib
