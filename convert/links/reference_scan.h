// Finds, in one pass, the places where a page or a style sheet names another
// file: the values of the href, src, action and background attributes, and
// CSS url(...) and @import "..." in <style>, in style attributes and in a
// style sheet of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace convert {

class ReferenceSink {
 public:
  virtual ~ReferenceSink() = default;
  // text[begin, end) holds one reference, without its quotes. In an attribute
  // value, character references such as &amp; stand for their characters.
  virtual void Reference(std::size_t begin, std::size_t end, bool in_attribute) = 0;
  // text[begin, end) holds the value of a <base href>, against which the
  // page's relative references resolve. False ends the scan.
  virtual bool Base(std::size_t /*begin*/, std::size_t /*end*/) { return true; }
};

// Reports the references of an HTML page in text order, and each <base href>
// to Base (never as a reference).
void ScanHtmlReferences(std::string_view text, ReferenceSink& sink);

// Where the value of the page's first <base href> stands, the one a browser
// takes; nothing when it has none.
struct BaseHref {
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::optional<BaseHref> FindBaseHref(std::string_view text);

// Reports the references of a style sheet in text order.
void ScanCssReferences(std::string_view text, ReferenceSink& sink);

}  // namespace convert
