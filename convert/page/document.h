// The working text: a byte string in whatever encoding the file had, its line
// breaks all CR LF (the window's rule) or as the file had them (the command
// line's), with the operations every conversion runs on.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/page/declarations.h"
#include "convert/page/page_kind.h"
#include "textlib/byte_maps.h"

namespace convert {

// The largest working text the viewer holds.
inline constexpr std::size_t kMemoCapacity = std::size_t{64} << 20;

// The largest page the batch reads and converts whole, and the most its
// conversion can write for it: a byte becomes at most an eight-byte reference.
inline constexpr std::size_t kPageReadLimit = std::size_t{256} << 20;
inline constexpr std::size_t kConvertedPageLimit = 8 * kPageReadLimit;

// How a text taken into a document keeps its line breaks.
enum class LineBreaks {
  kCrLf,  // every CR LF, lone CR and lone LF becomes one CR LF
  kKept,  // as they stand, byte for byte
};

// Applies the load rules to raw file bytes: the text ends at the first zero
// byte, and every CR LF, lone CR and lone LF becomes one CR LF.
std::string NormalizeLineBreaks(std::string_view raw);
// The same into out, whose room is kept for the next call. marks, rising
// offsets into raw, none between the CR and the LF of a pair, are set to where
// those places stand in out.
void NormalizeLineBreaksInto(std::string_view raw, std::string& out,
                             std::span<std::size_t> marks = {});
// True when the bytes hold no zero and no line break but CR LF, so that
// normalising would copy them unchanged.
bool FollowsLoadRules(std::string_view raw);

// Recodes text with the byte maps, in place.
void RecodeLetters(textlib::LetterRecoding recoding, std::string& text);

class Document {
 public:
  // Replaces the text by the normalised raw bytes. Throws "Text exceeds memo
  // capacity" (and keeps the old text) when the result is too large.
  void Load(std::string_view raw);
  // The same, taking over the buffer: no copy when it already follows the rules.
  void Take(std::string raw);
  // Takes raw bytes (holding no zero byte) as they stand, line breaks
  // included, within no capacity: the text is as taken.
  void TakeAsIs(std::string raw);
  // The line break a line added to the text ends with: the text's first one,
  // or, in a text that has none, CR LF after Take and LF after TakeAsIs.
  std::string_view LineBreak() const;
  // True when the text is byte for byte the raw bytes last taken: they already
  // followed the load rules and nothing has changed the text since.
  bool AsTaken() const { return as_taken_; }
  // Reads the file and loads it; throws "Cannot open file %s" when it cannot.
  void LoadFile(const std::string& path);
  // Writes the text to path, a file of the program's own (a state file),
  // replacing it atomically (platform::ReplaceOwnFile).
  void SaveFile(const std::string& path) const;

  const std::string& Text() const { return text_; }
  // Gives the text away, leaving the document empty.
  std::string Release();
  void Clear();

  // What kind of page the text is (markup by default); loading a file sets it
  // from the file's name.
  void SetKind(PageKind kind);
  PageKind Kind() const { return kind_; }

  // The encoding that the page declares, as a browser takes it
  // (convert/page/declarations.h), or nullopt.
  std::optional<Charset> DetectCharset() const;
  // Recodes the whole text with the byte maps.
  void RecodeText(textlib::LetterRecoding recoding);
  // Replaces a text taken in UTF-16 (from, LE or BE) by its UTF-8, its line
  // breaks by the rule it was taken by, so that its markup reads where it
  // stands. False, the text unchanged, when it holds U+0000, which would end
  // the text.
  bool DecodeUtf16(Charset from);
  // Replaces the text by one that already follows the load rules (a text
  // converted from this one). No capacity applies: a page within it may grow
  // past it as it is converted (into UTF-8, or by references).
  void Replace(std::string text);
  // The <meta> declarations, in page order.
  std::vector<Declaration> Metas() const;
  // Room a conversion may write its text into (then handed to Replace): the
  // bytes of an earlier text, kept so that converting page after page
  // touches no fresh memory. Its contents are undefined. The smallest room
  // kept that holds wanted bytes, or else the largest.
  std::string TakeRoom(std::size_t wanted = 0);
  // Keeps the room of a text the document no longer holds (one Release gave
  // away and its taker is done with), when it is within kSpareRoom and larger
  // than the smallest room kept.
  void KeepRoom(std::string room);
  // Replaces the text by its conversion (as Replace), whose <meta>
  // declarations are metas: those of this text carried through the
  // conversion, so that they are not looked for again.
  void ReplaceKnowingMetas(std::string text, std::vector<Declaration> metas);
  // Replaces every label that does not name target (a label no encoding has
  // included), whole, by the target's name in capitals, in every declaration
  // (those in comments too).
  // Afterwards a page that declared any encoding declares the target. True
  // when the text changed.
  bool RewriteCharset(Charset target);

 private:
  // The declarations, found by one scan of the text and kept until the text
  // changes otherwise than by recoding (which moves no byte and leaves every
  // ASCII byte as it is).
  const std::vector<Declaration>& Declarations() const;
  // Makes the normalised text the working text, within the capacity.
  void Keep(std::string text);
  // Forgets what was found in the text before it changed.
  void Replaced();

  std::string text_;
  bool as_taken_ = false;
  LineBreaks breaks_ = LineBreaks::kCrLf;
  PageKind kind_ = PageKind::kHtml;
  // Room for rewriting the declarations and for conversions, kept up to
  // kSpareRoom. Two: a page is read into one while its conversion is written
  // into the other.
  static constexpr std::size_t kSpareRoom = std::size_t{16} << 20;
  std::array<std::string, 2> spare_;
  mutable std::vector<Declaration> declarations_;
  mutable bool declarations_known_ = false;
};

}  // namespace convert
