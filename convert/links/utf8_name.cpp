/*
 * Gives a name's UTF-8 form by mapping each byte through an encoding's table to a code point,
 * unless the name is valid UTF-8 already.
 */
#include "convert/links/utf8_name.h"

#include "convert/links/name_reading.h"
#include "platform/utf8.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

std::string InUtf8(const std::string& name, const textlib::Encoding& encoding) {
  std::string out;
  out.reserve(name.size() * 2);
  for (const char byte : name)
    platform::AppendUtf8(out, (*encoding.to_unicode)[static_cast<unsigned char>(byte)]);
  return out;
}

}  // namespace

Utf8Name Utf8NameOf(const std::string& name) {
  if (platform::IsValidUtf8(name)) return {name, false, std::nullopt};
  // Readings are compared by their UTF-8 result, so encodings that differ only in bytes this name
  // lacks need no choice.
  const textlib::Encoding* encoding =
      NameEncoding(name, [&](const textlib::Encoding& reading) { return InUtf8(name, reading); });
  if (encoding == nullptr) return {name, true, std::nullopt};
  return {InUtf8(name, *encoding), false, encoding->charset};
}

}  // namespace convert
