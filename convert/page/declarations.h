// Where a page declares its encoding. Declarations are markup, as browsers
// read them: <meta charset>, <meta http-equiv="Content-Type" content="...;
// charset=...">, the encoding of a leading XML declaration, and @charset at the
// start of a style sheet. Words in text, scripts and other attribute values
// never declare anything.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/page/markup_context.h"
#include "convert/page/page_kind.h"

namespace convert {

struct Declaration {
  enum class Kind { kMeta, kXml, kStyleSheet };
  Kind kind;
  // The label's bytes, blanks around it excluded.
  std::size_t begin, end;
  // What the label names; nullopt for a label no encoding has.
  std::optional<Charset> names;
  // A <meta> inside a comment: rewritten with the others, but no browser
  // takes it.
  bool in_comment = false;
  // Its tag ends within the text scanned (a <meta> cut short by the end of a
  // page's start may read otherwise once whole).
  bool closed = true;
};

// Every declaration of the page, in page order. Markup is ASCII in every
// encoding we read, so the bytes are scanned as they are.
std::vector<Declaration> FindDeclarations(std::string_view text, PageKind kind);

// The declaration that opens the page, where its kind has one: a leading XML
// declaration, or a style sheet's @charset.
std::optional<Declaration> OpeningDeclaration(std::string_view text, PageKind kind);

// The <meta> declarations of a markup page, in page order.
std::vector<Declaration> FindMetaDeclarations(std::string_view text);

// The <meta> declarations of a page, for a scan that walks the page's "<"s
// with a markup context of its own: each "<" is offered in page order, the
// context not yet past it; the metas are read once it is known where the
// text of interest ends.
class MetaFinder {
 public:
  // Looks at the "<" at `at` of page.
  void Offer(std::string_view page, std::size_t at, MarkupContext& context);
  // Where the next "<" that may open a meta can stand.
  std::size_t Next() const { return next_; }
  // The declarations of the metas offered, as FindMetaDeclarations(text)
  // gives them; text is the start of the page the scan walked.
  std::vector<Declaration> Read(std::string_view text) const;
  // The places of the "<"s that may open a meta, in page order, and the same
  // moved: a page's line breaks made CR LF move its "<"s but change no
  // answer of its markup context.
  std::vector<std::size_t> Places() const;
  void MoveTo(std::span<const std::size_t> places);

 private:
  struct Candidate {
    std::size_t at;
    bool in_comment;
  };
  std::vector<Candidate> candidates_;
  std::size_t next_ = 0;
};

// Offers finder every "<" of text that may open a meta, in page order, with
// context (which starts at text's start): as FindMetaDeclarations does.
void OfferMetas(std::string_view text, MetaFinder& finder, MarkupContext& context);

// True when a conversion into target rewrites the declaration's label: it
// names another encoding, or no encoding at all and reads as a label (letters,
// digits and "-_.:" alone, outside comments, in a tag that closes), so that
// replacing it moves no markup.
bool Relabels(const Declaration& declaration, std::string_view text, Charset target);

// The bounds of each declaration's label, begin and end in turn: offsets a
// conversion carries through (convert/page/transcode.h).
std::vector<std::size_t> LabelBounds(const std::vector<Declaration>& declarations);
// Sets each label's bounds to where the conversion carried them.
void MoveLabels(std::vector<Declaration>& declarations, const std::vector<std::size_t>& bounds);

// The encoding a byte-order mark opening text names: UTF-8, UTF-16LE (FF FE)
// or UTF-16BE (FE FF); nullopt without one.
std::optional<Charset> ByteOrderMarkCharset(std::string_view text);
// True for UTF-16LE and UTF-16BE, whose pages hold zero bytes.
bool NamesUtf16(std::optional<Charset> charset);

// The encoding a browser takes: a byte-order mark first, then the first
// <meta> outside comments that names an encoding, then the XML declaration or
// the style sheet's @charset.
std::optional<Charset> BrowserCharset(std::string_view text,
                                      const std::vector<Declaration>& declarations);

// The encoding a browser takes when head, the start of a page, settles it: a
// byte-order mark, or a first <meta> outside comments naming an encoding whose
// tag ends within head. nullopt when only more of the page could tell.
std::optional<Charset> SettledCharset(std::string_view head);

}  // namespace convert
