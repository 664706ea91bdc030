// The working text: a byte string whose line breaks are all CR LF, in whatever
// encoding the file had, with the operations every conversion runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/charset.h"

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
  // Reads the file and loads it; throws "Cannot open file %s" when it cannot.
  void LoadFile(const std::string& path);
  // Writes the text to path, replacing the file atomically.
  void SaveFile(const std::string& path) const;

  const std::string& Text() const { return text_; }
  void Clear();

  // The encoding that the page declares: the last line on which the word
  // CHARSET is followed by WINDOWS-1251 or KOI8-R decides, KOI8-R winning on a
  // line naming both; kNoCharset when no line declares one.
  Charset DetectCharset() const;
  // Recodes the whole text: direction 0 KOI8-R to Windows-1251, 1 the reverse.
  void RecodeText(std::uint8_t direction);
  // On every declaring line, replaces each name of the other encoding after the
  // word CHARSET, whole, by the target's name in capitals. Afterwards a page
  // that declared the other encoding declares the target. True when the text
  // changed.
  bool RewriteCharset(int target);

 private:
  // Where a line's rest after its first CHARSET begins and ends.
  struct Span {
    std::size_t begin, end;
  };
  // The rests of all lines holding CHARSET, found by one scan of the text and
  // kept until the text changes otherwise than by recoding (which moves no
  // byte and leaves every ASCII byte as it is).
  const std::vector<Span>& Declarations() const;
  // Makes the normalised text the working text, within the capacity.
  void Keep(std::string text);
  // Forgets what was found in the text before it changed.
  void Replaced();

  std::string text_;
  mutable std::vector<Span> declarations_;
  mutable bool declarations_known_ = false;
};

}  // namespace convert
