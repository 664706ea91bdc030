// The working text: a byte string whose line breaks are all CR LF, in whatever
// encoding the file had, with the operations every conversion runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  // The same, taking over raw's buffer: a text already in normal form is not copied.
  void LoadBuffer(std::string&& raw);
  // Reads the file and loads it; throws "Cannot open file %s" when it cannot.
  void LoadFile(const std::string& path);
  // Writes the text to path, replacing the file atomically.
  void SaveFile(const std::string& path) const;

  const std::string& Text() const { return text_; }
  // Takes over text that may hold any line breaks (the viewer's), normalising it.
  void SetText(std::string_view text) { Load(text); }
  void Clear() { text_.clear(); }
  std::size_t LineCount() const;

  // The encoding that the page declares: the last line on which the word
  // CHARSET is followed by WINDOWS-1251 or KOI8-R decides, KOI8-R winning on a
  // line naming both; kNoCharset when no line declares one.
  Charset DetectCharset() const;
  // Recodes the whole text: direction 0 KOI8-R to Windows-1251, 1 the reverse.
  void RecodeText(std::uint8_t direction);
  // On every declaring line, replaces each name of the other encoding after the
  // word CHARSET, whole, by the target's name in capitals. Afterwards a page
  // that declared the other encoding declares the target.
  void RewriteCharset(int target);

 private:
  std::string text_;
};

}  // namespace convert
