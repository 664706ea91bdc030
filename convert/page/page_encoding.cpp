/*
 * Pairs the charset a page declares with the one detected in its text, and draws from that pair
 * either a verdict or the charset to convert from.
 */
#include "convert/page/page_encoding.h"

#include <cctype>

#include "textlib/encodings.h"

namespace convert {

PageEncoding EncodingOfPage(const Document& doc) {
  return {doc.DetectCharset(), textlib::DetectEncoding(doc.Text())};
}

Verdict VerdictOf(const PageEncoding& page) {
  // Tested before the declaration, so a page of pure ASCII gets kAscii whatever it declares.
  if (page.found.reading == textlib::Reading::kAscii) return Verdict::kAscii;
  if (page.declared) {
    return textlib::DeclarationLooksWrong(*page.declared, page.found) ? Verdict::kMismatch
                                                                      : Verdict::kOk;
  }
  return page.found.reading == textlib::Reading::kUnknown ? Verdict::kUnknown
                                                          : Verdict::kUndeclared;
}

std::string DeclaredName(const PageEncoding& page) {
  if (!page.declared) return {};
  std::string name(textlib::EncodingOf(*page.declared).name);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

Source SourceOf(const PageEncoding& page) {
  const std::optional<Charset> read = textlib::CharsetOf(page.found.reading);
  // The content names no charset, so the declaration stands; from is empty when that is missing
  // too.
  if (!read) return {page.declared, false};
  if (!page.declared || textlib::DeclarationLooksWrong(*page.declared, page.found)) {
    return {read, true};
  }
  return {page.declared, false};
}

Source ChooseSource(const Document& doc, bool detect) {
  // Returns before the text is asked for, so detection costs nothing when it is off.
  if (!detect) return {doc.DetectCharset(), false};
  return SourceOf(EncodingOfPage(doc));
}

Source ChooseSource(const PageEncoding& page, bool detect) {
  return detect ? SourceOf(page) : Source{page.declared, false};
}

}  // namespace convert
