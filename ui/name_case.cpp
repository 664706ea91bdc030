/*
 * Upper-cases a name character by character, building the result aside because a character's UTF-8
 * length can change: "ı" takes two bytes, its upper case "I" one.
 */
#include "ui/name_case.h"

#include <QChar>

#include "platform/utf8.h"
#include "textlib/cnv2.h"

namespace ui {

void UpCaseName(std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const platform::CodePoint c = platform::NextCodePoint(name, at);
    if (c.valid) {
      platform::AppendUtf8(out, QChar::toUpper(c.value));
    } else {
      char byte = name[at];
      UpCaseChar(byte);
      out += byte;
    }
    // Steps over the whole sequence just decoded.
    at += c.length;
  }
  name = std::move(out);
}

}  // namespace ui
