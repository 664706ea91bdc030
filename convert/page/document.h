// The working text: a byte string whose line breaks are all CR LF, in whatever
// encoding the file had, with the operations every conversion runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"

namespace convert {

// The largest working text the viewer holds.
inline constexpr std::size_t kMemoCapacity = std::size_t{64} << 20;

// Applies the load rules to raw file bytes: the text ends at the first zero
// byte, and every CR LF, lone CR and lone LF becomes one CR LF.
std::string NormalizeLineBreaks(std::string_view raw);

class Document {
 public:
  // Replaces the text by the normalised raw bytes. Throws "Text exceeds memo
  // capacity" (and keeps the old text) when the result is too large.
  void Load(std::string_view raw);
  // The same, taking over the buffer: no copy when it already follows the rules.
  void Take(std::string raw);
  // True when the text is byte for byte the raw bytes last taken: they already
  // followed the load rules and nothing has changed the text since.
  bool AsTaken() const { return as_taken_; }
  // Reads the file and loads it; throws "Cannot open file %s" when it cannot.
  void LoadFile(const std::string& path);
  // Writes the text to path, replacing the file atomically.
  void SaveFile(const std::string& path) const;

  const std::string& Text() const { return text_; }
  // Gives the text away, leaving the document empty.
  std::string Release();
  void Clear();

  // The encoding that the page declares, or nullopt. A leading XML
  // declaration's encoding counts first; then the last line on which the word
  // CHARSET is followed by a label (textlib/encodings.h) decides, the label of
  // highest precedence winning on a line naming several.
  std::optional<Charset> DetectCharset() const;
  // Recodes the whole text with the byte maps: direction 0 KOI8-R to
  // Windows-1251, 1 the reverse.
  void RecodeText(std::uint8_t direction);
  // Replaces the text by one that already follows the load rules (a text
  // converted from this one). No capacity applies: a page within it may grow
  // past it as it is converted (into UTF-8, or by references).
  void Replace(std::string text);
  // Replaces every label of another encoding than target, whole, by the
  // target's name in capitals: after the word CHARSET on every declaring line,
  // and in the leading XML declaration. Afterwards a page that declared any
  // encoding declares the target. True when the text changed.
  bool RewriteCharset(Charset target);

 private:
  // Where a line's rest after its first CHARSET begins and ends.
  struct Span {
    std::size_t begin, end;
  };
  // The rests of all lines holding CHARSET, found by one scan of the text and
  // kept until the text changes otherwise than by recoding (which moves no
  // byte and leaves every ASCII byte as it is).
  const std::vector<Span>& Declarations() const;
  // The value of the leading XML declaration's encoding, if it has one.
  std::optional<Span> XmlEncoding() const;
  // The labels in a declaration's rest, in order, with what they name.
  template <typename Visit>
  void ForEachLabel(Span rest, Visit visit) const;
  // Makes the normalised text the working text, within the capacity.
  void Keep(std::string text);
  // Forgets what was found in the text before it changed.
  void Replaced();

  std::string text_;
  bool as_taken_ = false;
  mutable std::vector<Span> declarations_;
  mutable bool declarations_known_ = false;
};

}  // namespace convert
