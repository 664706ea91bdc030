#include "convert/list_file.h"

#include <cstring>

namespace convert {

void ForEachListEntry(std::string_view bytes, const std::function<void(std::string_view)>& take) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    take(bytes.substr(start, end - start));
    start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);
  }
}

std::vector<std::string> ParseListFile(std::string_view bytes) {
  std::vector<std::string> entries;
  ForEachListEntry(bytes, [&](std::string_view entry) { entries.emplace_back(entry); });
  return entries;
}

std::string FormatListFile(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text;
}

std::string FormatListFile(const PathList& entries) {
  std::size_t size = 0;
  entries.ForEach([&](std::string_view folder, std::string_view name) {
    size += folder.size() + name.size() + 2;
  });
  std::string text;
  text.reserve(size);
  entries.ForEach([&](std::string_view folder, std::string_view name) {
    text.append(folder).append(name).append("\r\n");
  });
  return text;
}

}  // namespace convert
