#include "platform/name_case.h"

#include <QString>
#include <QStringDecoder>

namespace platform {

std::optional<std::string> LowerCaseUtf8(std::string_view name) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
  if (decoder.hasError()) return std::nullopt;
  const QByteArray lower = text.toLower().toUtf8();
  return std::string(lower.constData(), static_cast<std::size_t>(lower.size()));
}

}  // namespace platform
