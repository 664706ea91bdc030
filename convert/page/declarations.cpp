/*
 * Scans a page's bytes for the labels that declare its encoding and decides which of them counts
 * and which a conversion must rewrite. FindDeclarations joins the opening declaration, read at the
 * page's start, with the metas, for which OfferMetas walks the "<"s and a MarkupContext tells
 * markup from comments and scripts. MetaFinder works in two steps: Offer records places in page
 * order, and Read parses the tags there again in the text it is given. Results are offsets, so
 * they hold for that text alone until MoveTo or MoveLabels carries them over to a changed one.
 */
#include "convert/page/declarations.h"

#include <algorithm>
#include <cstring>

#include "convert/page/markup_context.h"
#include "convert/page/meta_search.h"
#include "textlib/char_class.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

using textlib::IsHtmlBlank;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Offsets into the whole text, end excluded. Helpers that must stop early search in text.substr(0,
// end), which starts at the same byte, so what they find needs no shifting.
struct Range {
  std::size_t begin, end;
};

// Lowers only the text's side, so the word must be given in lower case. An `at` past the end
// counts as no room left, which lets callers pass at + 1 unchecked.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view lower_word) {
  return text.size() - std::min(at, text.size()) >= lower_word.size() &&
         std::equal(lower_word.begin(), lower_word.end(), text.begin() + static_cast<long>(at),
                    [](char want, char c) { return want == textlib::LowerAscii(c); });
}

bool EqualsNoCase(std::string_view text, Range r, std::string_view lower_word) {
  return r.end - r.begin == lower_word.size() && StartsWithNoCase(text, r.begin, lower_word);
}

// The label a value holds, blanks around it passed over. As browsers take
// it, only a whole label names an encoding.
std::optional<Declaration> LabelAt(std::string_view text, Range value, Declaration::Kind kind) {
  while (value.begin < value.end && IsHtmlBlank(text[value.begin])) ++value.begin;
  while (value.end > value.begin && IsHtmlBlank(text[value.end - 1])) --value.end;
  // A value that is empty or all blanks declares nothing: charset="  " gives nullopt, not an empty
  // label.
  if (value.end == value.begin) return std::nullopt;
  return Declaration{kind, value.begin, value.end,
                     textlib::CharsetOfLabel(text.substr(value.begin, value.end - value.begin))};
}

// A label that fills its value without blanks, as XML and CSS want it.
std::optional<Declaration> WholeLabel(std::string_view text, Range value, Declaration::Kind kind) {
  const std::string_view label = text.substr(value.begin, value.end - value.begin);
  // Checked before LabelAt, which would trim the blanks: encoding=" koi8-r" is refused here, while
  // the same value in a <meta> is taken.
  if (std::any_of(label.begin(), label.end(), IsHtmlBlank)) return std::nullopt;
  return LabelAt(text, value, kind);
}

// The attributes of a <meta> tag that can declare, each as its first
// occurrence gives it (as browsers take duplicates).
struct MetaAttributes {
  // Value ranges exclude the quotes. An empty range is a value that was given empty, nullopt an
  // attribute absent or without "=".
  std::optional<Range> charset, http_equiv, content;
  std::size_t end = 0;  // where the tag ends: its ">", or the end of the text
};

// Reads the attributes from just after the tag name up to the closing ">".
MetaAttributes ReadMetaAttributes(std::string_view text, std::size_t at) {
  MetaAttributes found;
  const std::size_t n = text.size();
  while (at < n) {
    while (at < n && (IsHtmlBlank(text[at]) || text[at] == '/')) ++at;
    if (at == n || text[at] == '>') break;
    const std::size_t name_begin = at;
    // Taking one byte unconditionally also makes each round advance, so the loop ends on odd
    // input.
    ++at;  // a name may begin with "="
    while (at < n && !IsHtmlBlank(text[at]) && text[at] != '/' && text[at] != '>' &&
           text[at] != '=') {
      ++at;
    }
    const Range name{name_begin, at};
    while (at < n && IsHtmlBlank(text[at])) ++at;
    // An attribute without a value fills no slot: in <meta charset charset=koi8-r> the second one
    // counts. `at` already stands on the next name's first byte.
    if (at == n || text[at] != '=') continue;
    ++at;
    while (at < n && IsHtmlBlank(text[at])) ++at;
    Range value{at, at};
    if (at < n && (text[at] == '"' || text[at] == '\'')) {
      const std::size_t close = text.find(text[at], at + 1);
      // A quote that never closes takes the rest of the text as its value and ends the tag there
      // too, which Read later sees as a tag not closed.
      value = {at + 1, close == std::string_view::npos ? n : close};
      at = close == std::string_view::npos ? n : close + 1;
    } else {
      while (at < n && !IsHtmlBlank(text[at]) && text[at] != '>') ++at;
      // Only a blank or ">" ends an unquoted value, so a "/" belongs to it: charset=koi8-r/> gives
      // "koi8-r/".
      value.end = at;
    }
    std::optional<Range>* slot = EqualsNoCase(text, name, "charset")      ? &found.charset
                                 : EqualsNoCase(text, name, "http-equiv") ? &found.http_equiv
                                 : EqualsNoCase(text, name, "content")    ? &found.content
                                                                          : nullptr;
    if (slot != nullptr && !*slot) *slot = value;
  }
  found.end = at;
  return found;
}

// The charset named in a content value ("text/html; charset=koi8-r"), as
// browsers extract it: "charset", blanks, "=", blanks, then a quoted value or
// one up to a blank or ";".
std::optional<Range> CharsetInContent(std::string_view text, Range content) {
  std::size_t at = content.begin;
  while (true) {
    std::size_t hit = at;
    // Cutting the text at content.end keeps a match from running past the value into the markup
    // after it.
    while (hit < content.end && !StartsWithNoCase(text.substr(0, content.end), hit, "charset")) {
      ++hit;
    }
    if (hit == content.end) return std::nullopt;
    at = hit + 7;
    while (at < content.end && IsHtmlBlank(text[at])) ++at;
    // Without "=" the search goes on from here: in "charset charset=koi8-r" the first word is
    // passed over and the second gives the label.
    if (at < content.end && text[at] == '=') break;
  }
  ++at;
  while (at < content.end && IsHtmlBlank(text[at])) ++at;
  if (at == content.end) return std::nullopt;
  if (text[at] == '"' || text[at] == '\'') {
    const std::size_t close = text.substr(0, content.end).find(text[at], at + 1);
    // A quote opened within the content value must close within it; otherwise nothing is declared.
    if (close == std::string_view::npos) return std::nullopt;
    return Range{at + 1, close};
  }
  std::size_t end = at;
  while (end < content.end && !IsHtmlBlank(text[end]) && text[end] != ';') ++end;
  // May be empty, as for "charset=;", which LabelAt then turns into nullopt.
  return Range{at, end};
}

// The declaration a <meta> tag makes, its name ending at `at`; `at` then
// stands where the tag ends.
std::optional<Declaration> MetaDeclaration(std::string_view text, std::size_t& at) {
  const MetaAttributes meta = ReadMetaAttributes(text, at);
  at = meta.end;
  // A charset attribute decides alone, even when its value is blank: http-equiv and content are
  // then not consulted.
  if (meta.charset) return LabelAt(text, *meta.charset, Declaration::Kind::kMeta);
  if (!meta.http_equiv || !meta.content) return std::nullopt;
  Range equiv = *meta.http_equiv;
  while (equiv.begin < equiv.end && IsHtmlBlank(text[equiv.begin])) ++equiv.begin;
  while (equiv.end > equiv.begin && IsHtmlBlank(text[equiv.end - 1])) --equiv.end;
  if (!EqualsNoCase(text, equiv, "content-type")) return std::nullopt;
  const std::optional<Range> value = CharsetInContent(text, *meta.content);
  if (!value) return std::nullopt;
  return LabelAt(text, *value, Declaration::Kind::kMeta);
}

// Only the UTF-8 mark is passed over. After a UTF-16 mark the answer is 0, and the openers looked
// for there do not match.
std::size_t PastByteOrderMark(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// The encoding of an XML declaration that opens the page.
std::optional<Declaration> XmlDeclaration(std::string_view text) {
  constexpr std::size_t kLongest = 1024;  // an XML declaration is short
  const std::size_t start = PastByteOrderMark(text);
  // Both "<?xml" and its "?>" must lie in this window, so a page that never closes the declaration
  // is not searched to its end.
  const std::string_view head = text.substr(0, start + kLongest);
  // The blank after the name tells the declaration from other instructions such as
  // <?xml-stylesheet. The size test comes first so that head[start + 5] exists.
  if (!head.substr(start).starts_with("<?xml") || head.size() < start + 6 ||
      !IsHtmlBlank(head[start + 5])) {
    return std::nullopt;
  }
  const std::size_t close = head.find("?>", start);
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t at = head.find("encoding", start);
  // An "encoding" found after the close belongs to the page, not to the declaration.
  if (at == std::string_view::npos || at > close) return std::nullopt;
  at += 8;
  while (at < close && IsHtmlBlank(text[at])) ++at;
  if (at == close || text[at] != '=') return std::nullopt;
  ++at;
  while (at < close && IsHtmlBlank(text[at])) ++at;
  if (at == close || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
  // Searched only up to "?>", so a value left open cannot borrow a quote from the markup that
  // follows.
  const std::size_t end = text.substr(0, close).find(text[at], at + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return WholeLabel(text, Range{at + 1, end}, Declaration::Kind::kXml);
}

// @charset "NAME"; exactly so, at the very start of a style sheet.
std::optional<Declaration> StyleSheetDeclaration(std::string_view text) {
  constexpr std::string_view kOpen = "@charset \"";
  const std::size_t start = PastByteOrderMark(text);
  if (!text.substr(start).starts_with(kOpen)) return std::nullopt;
  const std::size_t begin = start + kOpen.size();
  const std::size_t close = text.find('"', begin);
  // The quote and semicolon must be adjacent: @charset "koi8-r" ; with a blank between them
  // declares nothing.
  if (close == std::string_view::npos || text.substr(close, 2) != "\";") return std::nullopt;
  return WholeLabel(text, Range{begin, close}, Declaration::Kind::kStyleSheet);
}

// Where a <meta> tag opened at `at` has its name end, or npos when no meta
// opens there.
std::size_t MetaNameEnd(std::string_view text, std::size_t at) {
  if (!StartsWithNoCase(text, at + 1, "meta")) return std::string_view::npos;
  const std::size_t name_end = at + 5;
  // "<metadata" is refused here, but a name that runs up to the end of the text is accepted as a
  // meta cut short.
  if (name_end < text.size() && !IsHtmlBlank(text[name_end]) && text[name_end] != '/' &&
      text[name_end] != '>') {
    return std::string_view::npos;
  }
  return name_end;
}

}  // namespace

void MetaFinder::Offer(std::string_view page, std::size_t at, MarkupContext& context) {
  if (at < next_) return;
  std::size_t tag_end = MetaNameEnd(page, at);
  // The name is tested before the context is asked, so only tags that read as a meta cost a
  // context query.
  if (tag_end == std::string_view::npos) return;
  bool in_comment = false;
  if (!context.InTextAt(at)) {
    if (!context.InCommentAt(at)) return;  // in a script, a title, a value
    in_comment = true;
  }
  // Called only to move tag_end to the tag's end. The place is kept whatever the tag declares, as
  // Read parses it again in its own text.
  MetaDeclaration(page, tag_end);
  candidates_.push_back({at, in_comment});
  // A "<" within the tag's values opens no tag.
  next_ = tag_end + 1;
}

std::vector<Declaration> MetaFinder::Read(std::string_view text) const {
  std::vector<Declaration> found;
  for (const Candidate& candidate : candidates_) {
    // Places ascend, so all later ones lie beyond this text too.
    if (candidate.at >= text.size()) break;
    std::size_t tag_end = MetaNameEnd(text, candidate.at);
    // A text that ends within the name, as in "<met", leaves no meta at a place that had one in
    // the longer page.
    if (tag_end == std::string_view::npos) continue;
    if (std::optional<Declaration> meta = MetaDeclaration(text, tag_end)) {
      meta->in_comment = candidate.in_comment;
      // tag_end stands on the ">" when there is one and equals the size when the text ran out.
      meta->closed = tag_end < text.size();
      found.push_back(*meta);
    }
  }
  return found;
}

std::vector<std::size_t> MetaFinder::Places() const {
  std::vector<std::size_t> places;
  places.reserve(candidates_.size());
  for (const Candidate& candidate : candidates_) places.push_back(candidate.at);
  return places;
}

// Takes the places in the order Places() gave them. Whether each lies in a comment is kept, not
// worked out again.
void MetaFinder::MoveTo(std::span<const std::size_t> places) {
  for (std::size_t k = 0; k < candidates_.size() && k < places.size(); ++k)
    candidates_[k].at = places[k];
}

void OfferMetas(std::string_view text, MetaFinder& finder, MarkupContext& context) {
  // A refused "<" leaves Next() where it was, so at + 1 moves the walk on; an accepted tag moves
  // it past its own end.
  for (std::size_t at = NextBeforeM(text, 0); at != std::string_view::npos;
       at = NextBeforeM(text, std::max(at + 1, finder.Next()))) {
    finder.Offer(text, at, context);
  }
}

std::vector<Declaration> FindMetaDeclarations(std::string_view text) {
  MetaFinder finder;
  MarkupContext context(text, PageKind::kHtml);
  OfferMetas(text, finder, context);
  return finder.Read(text);
}

std::optional<Declaration> OpeningDeclaration(std::string_view text, PageKind kind) {
  switch (kind) {
    case PageKind::kHtml:
      return XmlDeclaration(text);
    case PageKind::kCss:
      return StyleSheetDeclaration(text);
    case PageKind::kScript:
    case PageKind::kPlain:
      break;
  }
  return std::nullopt;
}

// Labels at 10 to 15 and 40 to 46 give {10, 15, 40, 46}: declaration i owns entries 2i and 2i + 1,
// as MoveLabels reads them back.
std::vector<std::size_t> LabelBounds(const std::vector<Declaration>& declarations) {
  std::vector<std::size_t> bounds;
  bounds.reserve(2 * declarations.size());
  for (const Declaration& d : declarations) {
    bounds.push_back(d.begin);
    bounds.push_back(d.end);
  }
  return bounds;
}

// Needs two bounds for each declaration, in the order LabelBounds wrote them; the indexes are not
// checked.
void MoveLabels(std::vector<Declaration>& declarations, const std::vector<std::size_t>& bounds) {
  for (std::size_t i = 0; i < declarations.size(); ++i) {
    declarations[i].begin = bounds[2 * i];
    declarations[i].end = bounds[2 * i + 1];
  }
}

std::vector<Declaration> FindDeclarations(std::string_view text, PageKind kind) {
  std::vector<Declaration> found;
  if (std::optional<Declaration> opening = OpeningDeclaration(text, kind))
    found.push_back(*opening);
  if (kind == PageKind::kHtml) {
    std::vector<Declaration> metas = FindMetaDeclarations(text);
    found.insert(found.end(), metas.begin(), metas.end());
  }
  return found;
}

namespace {

// A page cannot declare UTF-16 in its own bytes, which would then be ASCII:
// browsers read such a declaration as UTF-8, and x-user-defined as
// Windows-1252.
Charset AsBrowsersTakeIt(Charset declared) {
  switch (declared) {
    case Charset::kUtf16Be:
    case Charset::kUtf16Le:
      return Charset::kUtf8;
    case Charset::kXUserDefined:
      return Charset::kWindows1252;
    default:
      return declared;
  }
}

}  // namespace

bool Relabels(const Declaration& declaration, std::string_view text, Charset target) {
  // A label that names target keeps its spelling. One that names another encoding is rewritten
  // even in a comment or in a tag that does not close.
  if (declaration.names) return *declaration.names != target;
  if (declaration.in_comment || !declaration.closed) return false;
  const std::string_view label =
      text.substr(declaration.begin, declaration.end - declaration.begin);
  // Tested apart because the set below allows single hyphens: "my-label" passes, "my--label" does
  // not.
  if (label.empty() || label.find("--") != std::string_view::npos) return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
  });
}

std::optional<Charset> ByteOrderMarkCharset(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) return Charset::kUtf8;
  if (text.starts_with("\xFF\xFE")) return Charset::kUtf16Le;
  if (text.starts_with("\xFE\xFF")) return Charset::kUtf16Be;
  return std::nullopt;
}

bool NamesUtf16(std::optional<Charset> charset) {
  // An empty optional equals neither value, so nullopt gives false.
  return charset == Charset::kUtf16Le || charset == Charset::kUtf16Be;
}

std::optional<Charset> BrowserCharset(std::string_view text,
                                      const std::vector<Declaration>& declarations) {
  // A mark's answer skips AsBrowsersTakeIt: a UTF-16 mark shows how the bytes are really stored,
  // which a label written in ASCII cannot.
  if (const std::optional<Charset> marked = ByteOrderMarkCharset(text)) return marked;
  // Two passes, because the opening declaration is listed first yet ranks last: with koi8-r in the
  // XML declaration and windows-1251 in a <meta>, the answer is windows-1251.
  for (const Declaration& d : declarations) {
    if (d.kind == Declaration::Kind::kMeta && !d.in_comment && d.names)
      return AsBrowsersTakeIt(*d.names);
  }
  for (const Declaration& d : declarations) {
    if (d.kind != Declaration::Kind::kMeta && d.names) return AsBrowsersTakeIt(*d.names);
  }
  return std::nullopt;
}

std::optional<Charset> SettledCharset(std::string_view head) {
  if (const std::optional<Charset> marked = ByteOrderMarkCharset(head)) return marked;
  for (const Declaration& d : FindDeclarations(head, PageKind::kHtml)) {
    if (d.kind == Declaration::Kind::kMeta && !d.in_comment && d.names) {
      // A cut tag stops the search instead of yielding to a later one: "koi8-r" at the end of head
      // may be the start of "koi8-ru".
      return d.closed ? std::optional(AsBrowsersTakeIt(*d.names)) : std::nullopt;
    }
  }
  // An XML declaration alone settles nothing, since a <meta> further on would outrank it.
  return std::nullopt;
}

}  // namespace convert
