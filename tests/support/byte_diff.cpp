/*
 * Tells a test whether two byte strings match and, if not, describes the first place where they
 * part. SameBytes cuts both into lines, skips the equal ones, then finds the first differing byte
 * in the next pair. Around trims each of those two lines to a window there, and Escaped makes it
 * printable.
 */
#include "tests/support/byte_diff.h"

#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {
namespace {

// Pieces of the text, each ending after an LF (or at the end).
std::vector<std::string_view> Lines(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    // The LF stays in its piece, so the pieces joined give s back: "a\nb" yields "a\n" and "b",
    // "a\n" yields one piece, and empty input yields none.
    const auto lf = s.find('\n');
    const auto take = lf == std::string_view::npos ? s.size() : lf + 1;
    out.push_back(s.substr(0, take));
    s.remove_prefix(take);
  }
  return out;
}

// A long line is shown around the first difference only.
std::string Around(std::string_view line, std::size_t at) {
  constexpr std::size_t kSide = 40;
  // For at = 100 in a 300-byte line, from is 60 and bytes 60 to 139 are shown, with dots at both
  // ends. The window is cut before escaping, so the shown text can be longer than 80 characters.
  const std::size_t from = at > kSide ? at - kSide : 0;
  std::string out = from > 0 ? "..." : "";
  out += Escaped(line.substr(from, 2 * kSide));
  if (from + 2 * kSide < line.size()) out += "...";
  return out;
}

}  // namespace

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    // Where char is signed, a byte such as 0xCF would be negative and print as more than two hex
    // digits.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      // The backslash is doubled below so that a backslash and an "n" in the data cannot be
      // mistaken for a real LF.
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

::testing::AssertionResult SameBytes(const char* expected_expr, const char* actual_expr,
                                     std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const auto want = Lines(expected);
  const auto got = Lines(actual);
  std::size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  auto failure = ::testing::AssertionFailure();
  failure << actual_expr << " differs from " << expected_expr << " (" << actual.size() << " bytes, "
          << expected.size() << " expected), first at line " << line + 1 << ":\n";
  const std::string_view w = line < want.size() ? want[line] : std::string_view();
  const std::string_view g = line < got.size() ? got[line] : std::string_view();
  std::size_t at = 0;
  while (at < w.size() && at < g.size() && w[at] == g[at]) ++at;
  failure << "  expected: " << (line < want.size() ? Around(w, at) : "(no line)") << "\n"
          << "  actual:   " << (line < got.size() ? Around(g, at) : "(no line)") << "\n"
          << "  column " << at + 1;
  return failure;
}

}  // namespace testing_support
