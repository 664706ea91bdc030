/*
 * Builds the values behind the JSON output: PageObject lays down one set of keys for a page, its
 * callers fill in those that apply, and WriteLine prints the result through JsonText, which makes
 * it text.
 */
#include "cli/json_lines.h"

#include <cctype>
#include <cstring>

#include "cli/printable.h"
#include "textlib/encodings.h"

namespace cli {

JsonObject PageObject(const std::string& path, std::string_view action) {
  JsonObject object;
  object["path"] = Printable(path);
  object["action"] = std::string(action);
  // Assigning null creates the keys here, and an ordered object keeps them in this order, so a
  // field filled in later keeps its place in the line.
  for (const char* field : {"declared", "reads-as", "served-as", "target", "reason"}) {
    object[field] = nullptr;
  }
  return object;
}

JsonObject EncodingValue(std::optional<convert::Charset> charset) {
  if (!charset) return nullptr;
  std::string name(textlib::EncodingOf(*charset).name);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

JsonObject UnreadableObject(const platform::Unreadable& entry) {
  JsonObject object = PageObject(entry.path, "unreadable");
  object["reason"] = std::string("cannot read it: ") + std::strerror(entry.error);
  return object;
}

std::string JsonText(const JsonObject& object) {
  // Every string put in is UTF-8 (paths through Printable); a stray byte is
  // replaced rather than ending the output.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

void WriteLine(std::ostream& out, const JsonObject& object) {
  out << JsonText(object) << std::flush;
}

}  // namespace cli
