/*
 * Converts between a list file's bytes and its entries, splitting on CR LF alone once the line
 * breaks are normalized.
 */
#include "convert/list_file.h"

#include "convert/page/document.h"

namespace convert {

std::vector<std::string> ParseListFile(std::string_view bytes) {
  const std::string text = NormalizeLineBreaks(bytes);
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    entries.push_back(text.substr(start, end - start));
    // Without a final break this passes the size and ends the loop: "a\r\nb" moves start to 3,
    // then 6.
    start = end + 2;
  }
  return entries;
}

std::string FormatListFile(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text;
}

}  // namespace convert
