#include "convert/page/charset_meta.h"

#include <cctype>

#include "textlib/encodings.h"

namespace convert {
namespace {

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

// Just past the '>' that closes the tag opened at `at`, quoted values passed
// over; npos when it is never closed.
std::size_t PastTag(std::string_view text, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Just past the <head> tag, or npos.
std::size_t PastHeadTag(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (!StartsWithNoCase(text, at, "<head")) continue;
    const std::size_t after = at + 5;
    if (after == text.size()) return std::string_view::npos;
    const char next = text[after];
    if (next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next))) {
      return PastTag(text, after);
    }
  }
  return std::string_view::npos;
}

// Past what must lead the page: a byte-order mark, an XML declaration and a
// doctype, with the blanks between them.
std::size_t PastPrologue(std::string_view text) {
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const auto skip_blanks = [&] {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  };
  for (const std::string_view lead : {std::string_view("<?xml"), std::string_view("<!doctype")}) {
    std::size_t probe = at;
    while (probe < text.size() && std::isspace(static_cast<unsigned char>(text[probe]))) ++probe;
    if (!StartsWithNoCase(text, probe, lead)) continue;
    const std::size_t past = PastTag(text, probe);
    if (past == std::string_view::npos) break;
    at = past;
    skip_blanks();
  }
  return at;
}

}  // namespace

std::string WithCharsetMeta(std::string_view text, Charset charset) {
  std::size_t at = PastHeadTag(text);
  if (at == std::string_view::npos) at = PastPrologue(text);
  std::string out;
  out.reserve(text.size() + 32);
  out.append(text.substr(0, at));
  out.append("<meta charset=\"");
  out.append(textlib::EncodingOf(charset).name);
  out.append("\">");
  out.append(text.substr(at));
  return out;
}

bool DeclareCharset(Document& doc, Charset charset) {
  const bool rewritten = doc.RewriteCharset(charset);
  if (doc.DetectCharset()) return rewritten;
  switch (doc.Kind()) {
    case PageKind::kHtml:
      doc.Replace(WithCharsetMeta(doc.Text(), charset));
      return true;
    case PageKind::kCss: {
      // @charset must open the sheet, after a byte-order mark alone.
      const std::string_view text = doc.Text();
      const std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
      std::string out(text.substr(0, at));
      out.append("@charset \"")
          .append(textlib::EncodingOf(charset).name)
          .append("\";")
          .append(doc.LineBreak());
      out.append(text.substr(at));
      doc.Replace(std::move(out));
      return true;
    }
    case PageKind::kScript:
    case PageKind::kPlain:
      break;  // no declaration fits in them
  }
  return rewritten;
}

}  // namespace convert
