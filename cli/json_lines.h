// --format=json: JSON Lines, one object a line on standard output, each page
// its object and the counts the last one.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

#include "convert/page/charset.h"
#include "platform/folder_scan.h"

namespace cli {

using JsonObject = nlohmann::ordered_json;

// The object of one page: its path printed as the text lines print it (a byte
// outside UTF-8 as \xHH), so that the object is always valid UTF-8, and what
// became of it. The other fields stand in every page's object, null when
// they do not apply: declared, reads-as, served-as, target, reason.
JsonObject PageObject(const std::string& path, std::string_view action);

// An encoding's name as the text lines print it ("windows-1251"), or null.
JsonObject EncodingValue(std::optional<convert::Charset> charset);

// A folder or entry a walk could not read: action "unreadable".
JsonObject UnreadableObject(const platform::Unreadable& entry);

// The object on one line, the line break included.
std::string JsonText(const JsonObject& object);

// Writes the object on one line and flushes it, so that a reader piping the
// output sees each page as it is done.
void WriteLine(std::ostream& out, const JsonObject& object);

}  // namespace cli
