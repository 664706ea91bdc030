// Where a character stands in a page, as far as the escape that can stand for
// it is concerned. Markup is ASCII in every page encoding, so the bytes are
// read as they are, whatever the encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/page/page_kind.h"

namespace convert {

enum class Escape {
  kReference,  // &#N; (HTML text, attribute values, comments)
  kScript,     // \uXXXX
  kStyle,      // \XXXXXX
  kNone,       // tag and attribute names, raw text that resolves nothing
};

// Answers for rising offsets, reading each byte of the page once.
class MarkupContext {
 public:
  MarkupContext(std::string_view page, PageKind kind);

  // The escape that fits at offset, which is no smaller than the last asked.
  Escape At(std::size_t offset);
  // True when offset, no smaller than the last asked, stands in plain text
  // outside any tag or raw element: a page may be cut there and each part
  // read on its own with the same answers.
  bool InTextAt(std::size_t offset);
  // True when offset, no smaller than the last asked, stands in a comment.
  bool InCommentAt(std::size_t offset);
  // True when offset, no smaller than the last asked, stands in text a reader
  // reads as such: plain text, <title> and <textarea> in markup, anywhere in a
  // plain text page; never in a tag, a comment, a script or a style sheet.
  bool InReadTextAt(std::size_t offset);

 private:
  enum class State {
    kText,
    kTagName,      // the name of a tag, and attribute names within it
    kBeforeValue,  // after "=", before the value
    kQuotedValue,
    kUnquotedValue,
    kComment,  // <!-- ... -->
    kBogus,    // <!DOCTYPE ...>, <?xml ...?>: up to ">"
    kRawText,  // <script>, <style> and the like, up to their end tag
  };

  // Moves on through the page up to offset.
  void Advance(std::size_t offset);
  // Handles the byte at pos_ in the current state and steps past it.
  void Step();
  void OpenAt(std::size_t lt);
  // Reads the name of the tag being read, up to offset at most.
  void ReadName(std::size_t offset);
  void EndTag();

  std::string_view page_;
  PageKind kind_;
  std::size_t pos_ = 0;
  State state_ = State::kText;
  char quote_ = 0;
  bool closing_ = false;  // the tag being read is an end tag
  bool naming_ = false;   // still reading its name
  // Its name, lower case, as far as a raw element's name could run.
  static constexpr std::size_t kLongestName = 12;
  char tag_[kLongestName] = {};
  std::size_t tag_size_ = 0;
  std::string raw_end_;  // "</script" and the like while in raw text
  Escape raw_escape_ = Escape::kNone;
};

}  // namespace convert
