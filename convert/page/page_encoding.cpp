/*
 * Works out which charset a page is to be read as, by setting the byte-order mark, the server's
 * charset and the page's own declaration against a reading of its bytes. EncodingOfPage gathers
 * these into one PageEncoding. The verdict, the label and the source are then derived from that
 * struct alone, without going back to the document.
 */
#include "convert/page/page_encoding.h"

#include <cctype>

#include "textlib/encodings.h"

namespace convert {

namespace {

bool OpensWithByteOrderMark(const Document& doc) {
  return ByteOrderMarkCharset(doc.Text()).has_value();
}

bool OpensAsUtf16(const Document& doc) {
  return NamesUtf16(ByteOrderMarkCharset(doc.Text()));
}

}  // namespace

PageEncoding EncodingOfPage(const Document& doc, std::optional<Charset> served, ContentRead read) {
  // Clearing served here lets every later "served ? served : in_page" fall through to the page's
  // own charset when a mark is present.
  if (OpensWithByteOrderMark(doc)) served.reset();
  const std::optional<Charset> in_page = doc.DetectCharset();
  // The mark or the server settles a UTF-16 page, whose bytes no 8-bit
  // reading reads.
  if (OpensAsUtf16(doc) || NamesUtf16(served)) {
    // found stays a default Detection, since the content is not read on this path.
    return {served ? served : in_page, textlib::Detection{}, served, in_page};
  }
  const textlib::Detection found = read == ContentRead::kWhole ? textlib::DetectEncoding(doc.Text())
                                                               : textlib::DetectOpening(doc.Text());
  return {served ? served : in_page, found, served, in_page};
}

std::optional<Charset> DeclaredCharset(const Document& doc, std::optional<Charset> served) {
  if (served && !OpensWithByteOrderMark(doc)) return served;
  return doc.DetectCharset();
}

bool ServerDisagrees(const PageEncoding& page) {
  return page.served && page.in_page && *page.served != *page.in_page;
}

Verdict VerdictOf(const PageEncoding& page) {
  // ISO-2022-JP writes Japanese in ASCII bytes: its declaration tells.
  const bool seven_bit_declared =
      page.declared && !textlib::EncodingOf(*page.declared).decoder.empty();
  // Tested before any declaration, so a pure ASCII page gets kAscii even when the server and the
  // page disagree.
  if (page.found.reading == textlib::Reading::kAscii && !seven_bit_declared) return Verdict::kAscii;
  if (page.declared) {
    // A server that contradicts the page is a mismatch even when the content fits the declared
    // charset.
    return textlib::DeclarationLooksWrong(*page.declared, page.found) || ServerDisagrees(page)
               ? Verdict::kMismatch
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
  // The reading names no charset, so the declaration stands, and from is empty when there is none.
  if (!read) return {page.declared, false};
  if (!page.declared || textlib::DeclarationLooksWrong(*page.declared, page.found)) {
    return {read, true};
  }
  return {page.declared, false};
}

Source ChooseSource(const Document& doc, bool detect, std::optional<Charset> served) {
  // Returns before EncodingOfPage, so the content is not read when detect is off.
  if (!detect) return {DeclaredCharset(doc, served), false};
  return SourceOf(EncodingOfPage(doc, served));
}

Source ChooseSource(const PageEncoding& page, bool detect) {
  return detect ? SourceOf(page) : Source{page.declared, false};
}

}  // namespace convert
