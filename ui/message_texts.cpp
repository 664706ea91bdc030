/*
 * Maps the codes for a skipped page and a kept name to Russian phrases that finish a line begun
 * elsewhere. RunTally puts them after a path and a colon, as in "a.htm: файл не найден", or sets a
 * name's phrase in brackets, so they begin in lower case and carry no full stop.
 */
#include "ui/message_texts.h"

namespace ui {

QString SkipReasonText(convert::SkipReason reason) {
  switch (reason) {
    case convert::SkipReason::kNoSuchFile:
      return QStringLiteral("файл не найден");
    case convert::SkipReason::kNotAFile:
      return QStringLiteral("это не файл");
    case convert::SkipReason::kHoldsZeroByte:
      return QStringLiteral("содержит нулевой байт, оставлен как был");
    case convert::SkipReason::kInvalidUtf8:
      return QStringLiteral("объявлен UTF-8, но байты не UTF-8, оставлен как был");
    case convert::SkipReason::kNoEscapeFits:
      return QStringLiteral(
          "символ, которого нет в новой кодировке, нельзя заменить ссылкой, "
          "оставлен как был");
    case convert::SkipReason::kServedOtherwise:
      return QStringLiteral(
          "сервер отдаёт его в другой кодировке, а его объявление нельзя переписать, "
          "оставлен как был");
    case convert::SkipReason::kReadsOtherwise:
      return QStringLiteral("читается в другой кодировке, чем объявлена, оставлен как был");
    case convert::SkipReason::kUndeclaredUnsure:
      return QStringLiteral("кодировка не объявлена и не определена, оставлен как был");
    // No reason gives no text: the break leads to the empty string below.
    case convert::SkipReason::kNone:
      break;
  }
  return {};
}

// Each phrase opens by saying that the name stayed, since RunTally lists it among the skip reasons
// even for a page whose content was converted.
QString NameKeptText(convert::NameKept kept) {
  switch (kept) {
    case convert::NameKept::kUnsure:
      return QStringLiteral("имя оставлено: кодировка имени не определена");
    case convert::NameKept::kTaken:
      return QStringLiteral("имя оставлено: новое имя уже занято");
    case convert::NameKept::kShared:
      return QStringLiteral("имя оставлено: то же новое имя получил бы другой файл");
    case convert::NameKept::kNo:
      break;
  }
  return {};
}

}  // namespace ui
