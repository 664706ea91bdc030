// Where a character stands in a page, as far as the escape that can stand for
// it is concerned. Markup is ASCII in every page encoding, so the bytes are
// read as they are, whatever the encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/page/block_scan.h"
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

  struct RawElement;

  // Moves on through the page up to offset, or its end when offset lies
  // beyond it; returns where it stopped.
  std::size_t Advance(std::size_t offset);
  // Text, and the tags in it as long as each closes before offset.
  void ReadText(std::size_t offset);
  // Text and the plainest tags in it, 64 bytes at a time; false when the "<"
  // at pos_ needs reading a byte at a time.
  bool SkimTags(std::size_t offset);
  // The same, a tag at a time on the window's marks; after the first tag
  // when one_tag says so.
  bool SkimTagByTag(std::size_t offset, bool one_tag);
  // How much of the run of plain text and tags that the vector run found at
  // pos_ (length bytes, its raw tags and tag opens) stands before the first
  // raw element it opens.
  std::size_t BeforeRawElement(std::size_t length, std::uint64_t raw_tags,
                               std::uint64_t tag_opens) const;
  // The marks of the window from base, taken once however often asked.
  const TagMarks& WindowMarks(std::size_t base);
  // The first byte in [from, to) whose marks select picks, or npos when there
  // is none or the search reaches the page's last 64 bytes.
  template <class Select>
  std::size_t NextMarked(std::size_t from, std::size_t to, Select select);
  // Where a tag whose name starts at name ends (its ">"), when it ends before
  // offset and its values are all quoted; npos when that takes the walk a
  // byte at a time.
  std::size_t QuotedTagEnd(std::size_t name, std::size_t offset);
  // Opens what the "<" at lt begins, if anything.
  void OpenAt(std::size_t lt);
  // A tag's name, attributes and values, up to its ">" or offset.
  void ReadTag(std::size_t offset);
  void ReadComment(std::size_t offset);
  void ReadRawText(std::size_t offset);
  bool RawEndsAt(std::size_t lt) const;
  void EndTag();

  std::string_view page_;
  PageKind kind_;
  std::size_t pos_ = 0;
  State state_ = State::kText;
  char quote_ = 0;
  bool closing_ = false;  // the tag being read is an end tag
  bool naming_ = false;   // still reading its name
  std::size_t name_from_ = 0;
  // The raw element a start tag opens, known once its name is read.
  const RawElement* opens_ = nullptr;
  const RawElement* raw_ = nullptr;  // while in raw text
  // The first place the comment's "-->" may begin.
  std::size_t comment_from_ = 0;
  // The last window skimmed, and its marks.
  std::size_t window_ = std::string_view::npos;
  TagMarks window_marks_{};
};

}  // namespace convert
