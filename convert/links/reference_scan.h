// Finds, in one pass, the places where a page or a style sheet names another
// file: the values of the href, src, action and background attributes, and
// CSS url(...) and @import "..." in <style>, in style attributes and in a
// style sheet of its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace convert {

class ReferenceSink {
 public:
  virtual ~ReferenceSink() = default;
  // text[begin, end) holds one reference, without its quotes. In an attribute
  // value, character references such as &amp; stand for their characters.
  virtual void Reference(std::size_t begin, std::size_t end, bool in_attribute) = 0;
};

// Reports the references of an HTML page in text order. Returns false, and
// stops, at a <base href>: the page's relative references then resolve
// against a place this scan cannot see.
bool ScanHtmlReferences(std::string_view text, ReferenceSink& sink);

// Reports the references of a style sheet in text order.
void ScanCssReferences(std::string_view text, ReferenceSink& sink);

}  // namespace convert
