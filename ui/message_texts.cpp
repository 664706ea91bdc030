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
    case convert::SkipReason::kNone:
      break;
  }
  return {};
}

}  // namespace ui
