/*
 * Turns encoding values into text for the window: two readings get Russian words, the others go by
 * the name textlib gives them.
 */
#include "ui/encoding_names.h"

#include "textlib/encodings.h"

namespace ui {

QString ReadingText(textlib::Reading reading) {
  // With no default, a compiler that warns of unhandled enumerators points here when a reading is
  // added.
  switch (reading) {
    case textlib::Reading::kUnknown:
      return QStringLiteral("не определяется");
    case textlib::Reading::kAscii:
      return QStringLiteral("только латиница (ASCII)");
    case textlib::Reading::kUtf8:
    case textlib::Reading::kWindows1251:
    case textlib::Reading::kKoi8r:
    case textlib::Reading::kCp866:
    case textlib::Reading::kIso88595:
    case textlib::Reading::kMacCyrillic:
    case textlib::Reading::kKoi8u:
      break;
  }
  const std::string_view name = textlib::ReadingName(reading);
  // The view need not end in a zero byte, so its length goes along.
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString CharsetText(convert::Charset charset) {
  const std::string_view name = textlib::EncodingOf(charset).name;
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())).toLower();
}

QString DeclaredText(const convert::PageEncoding& page) {
  return QString::fromStdString(convert::DeclaredName(page));
}

}  // namespace ui
