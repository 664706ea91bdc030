/*
 * Scans a page's PHP code by hand, without parsing it, for header() and ini_set() calls that name
 * an encoding, and can rewrite the labels they hold. The scan steps over strings and comments, and
 * at a matching function name hands the position to a helper that reads the arguments and returns
 * a line with byte bounds into the whole page. The rewrite runs the same scan on a copy of the
 * document's text, edits by those bounds and replaces the document's text only if something
 * changed.
 */
#include "convert/server/php_declarations.h"

#include <algorithm>
#include <optional>
#include <string>

#include "convert/server/htaccess.h"
#include "textlib/char_class.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

using textlib::LowerAscii;

// Bytes from 0x80 up count as name characters, as PHP allows them in identifiers.
bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The word must be given in lower case, and at must not exceed text.size(), or the subtraction
// wraps around.
bool WordAt(std::string_view text, std::size_t at, std::string_view lower_word) {
  if (text.size() - at < lower_word.size()) return false;
  for (std::size_t i = 0; i < lower_word.size(); ++i) {
    if (LowerAscii(text[at + i]) != lower_word[i]) return false;
  }
  // Both neighbours are checked, so "header" is found in neither "my_header(" nor
  // "header_remove(".
  return (at == 0 || !NameChar(text[at - 1])) &&
         (at + lower_word.size() == text.size() || !NameChar(text[at + lower_word.size()]));
}

// A string literal at `at`: its contents' bounds and where it ends; nullopt
// when no quote stands there.
struct Literal {
  std::size_t begin, end, past;
  // A backslash sets this in single quotes too; a "$" does so only in double quotes.
  bool interpolated;  // double quotes around a "$" or an escape
};
std::optional<Literal> LiteralAt(std::string_view text, std::size_t at) {
  if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) return std::nullopt;
  const char quote = text[at];
  bool interpolated = false;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      interpolated = true;
      // The escaped character is stepped over, so \' or \" does not end the literal.
      ++i;
    } else if (text[i] == quote) {
      return Literal{at + 1, i, i + 1, interpolated};
    } else if (quote == '"' && text[i] == '$') {
      interpolated = true;
    }
  }
  return std::nullopt;
}

std::size_t SkipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && Space(text[at])) ++at;
  return at;
}

std::size_t LineOf(std::string_view text, std::size_t at) {
  return 1 + static_cast<std::size_t>(
                 std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// header('Content-Type: ...; charset=...') whose name ends just before at.
std::optional<ServerLine> HeaderCall(std::string_view page, std::size_t name_at, std::size_t at) {
  at = SkipSpace(page, at);
  if (at >= page.size() || page[at] != '(') return std::nullopt;
  const std::optional<Literal> value = LiteralAt(page, SkipSpace(page, at + 1));
  if (!value) return std::nullopt;
  const std::string_view text = page.substr(value->begin, value->end - value->begin);
  std::size_t i = 0;
  while (i < text.size() && Space(text[i])) ++i;
  if (!WordAt(text, i, "content-type")) return std::nullopt;
  i = SkipSpace(text, i + 12);
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  const std::optional<LabelSpan> span = CharsetParameter(text.substr(i + 1));
  if (!span) return std::nullopt;
  ServerLine line{ServerLine::Kind::kPhpHeader, LineOf(page, name_at), 0, 0, "", {}, -1, false};
  // The span counts from after the colon, so the literal's start and the colon's offset are added
  // back. With header('Content-Type: text/html; charset=utf-8') at offset 0, that is 8 + 12 + 1 +
  // 20 = 41, where "utf-8" begins.
  line.begin = value->begin + i + 1 + span->begin;
  line.end = value->begin + i + 1 + span->end;
  line.label = std::string(page.substr(line.begin, line.end - line.begin));
  line.uncertain = value->interpolated;
  return line;
}

// ini_set('default_charset', '...') whose name ends just before at.
std::optional<ServerLine> IniSetCall(std::string_view page, std::size_t name_at, std::size_t at) {
  at = SkipSpace(page, at);
  if (at >= page.size() || page[at] != '(') return std::nullopt;
  const std::optional<Literal> key = LiteralAt(page, SkipSpace(page, at + 1));
  // Compared in exact case, unlike the function names.
  if (!key || page.substr(key->begin, key->end - key->begin) != "default_charset") {
    return std::nullopt;
  }
  at = SkipSpace(page, key->past);
  if (at >= page.size() || page[at] != ',') return std::nullopt;
  at = SkipSpace(page, at + 1);
  // Starts out uncertain, with an empty label and empty bounds at the second argument; only a
  // literal there fills them in.
  ServerLine line{ServerLine::Kind::kPhpIniSet, LineOf(page, name_at), at, at, "", {}, -1, true};
  if (const std::optional<Literal> value = LiteralAt(page, at)) {
    line.begin = value->begin;
    line.end = value->end;
    line.label = std::string(page.substr(value->begin, value->end - value->begin));
    line.uncertain = value->interpolated;
  }
  return line;
}

}  // namespace

std::vector<ServerLine> FindPhpDeclarations(std::string_view page) {
  std::vector<ServerLine> found;
  std::size_t at = page.find("<?");
  while (at != std::string_view::npos) {
    at += 2;
    if (WordAt(page, at, "php")) at += 3;
    // The code up to "?>", its strings and comments passed over.
    while (at < page.size()) {
      const char c = page[at];
      if (c == '?' && at + 1 < page.size() && page[at + 1] == '>') break;
      if (c == '\'' || c == '"') {
        const std::optional<Literal> literal = LiteralAt(page, at);
        // A quote that never closes takes the rest of the page, which ends the scan.
        at = literal ? literal->past : page.size();
      } else if (c == '#' || (c == '/' && at + 1 < page.size() && page[at + 1] == '/')) {
        // Stops at "?>" as well as at the line's end, since PHP leaves code mode there even inside
        // a one-line comment.
        while (at < page.size() && page[at] != '\n' &&
               !(page[at] == '?' && at + 1 < page.size() && page[at + 1] == '>'))
          ++at;
      } else if (c == '/' && at + 1 < page.size() && page[at + 1] == '*') {
        const std::size_t close = page.find("*/", at + 2);
        at = close == std::string_view::npos ? page.size() : close + 2;
      } else if (WordAt(page, at, "header")) {
        if (std::optional<ServerLine> line = HeaderCall(page, at, at + 6)) {
          found.push_back(std::move(*line));
        }
        // Moves past the name only, whether or not the call declared anything; its arguments are
        // then scanned like other code.
        at += 6;
      } else if (WordAt(page, at, "ini_set")) {
        if (std::optional<ServerLine> line = IniSetCall(page, at, at + 7)) {
          found.push_back(std::move(*line));
        }
        at += 7;
      } else {
        ++at;
      }
    }
    at = page.find("<?", at);
  }
  return found;
}

bool RewritePhpDeclarations(Document& doc, Charset charset) {
  const std::string_view name = textlib::EncodingOf(charset).name;
  std::string text = doc.Text();
  bool changed = false;
  const std::vector<ServerLine> calls = FindPhpDeclarations(text);
  // Goes from the last call to the first, because the bounds refer to the unedited text. Putting
  // "utf-8" over "windows-1251" moves everything after it 7 bytes back, but leaves earlier bounds
  // valid.
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    // Labels are compared by the encoding they stand for, so another spelling of the target's name
    // stays as written.
    if (call->uncertain || textlib::CharsetOfLabel(call->label) == charset) continue;
    text.replace(call->begin, call->end - call->begin, name);
    changed = true;
  }
  if (changed) doc.Replace(std::move(text));
  return changed;
}

}  // namespace convert
