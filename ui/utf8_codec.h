// UTF-8 bytes to and from the viewer's text, with the line breaks handled as
// by the Windows-1251 codec (ui/win1251_codec.h). Valid UTF-8 without U+2028
// or U+2029 round-trips exactly.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui {

// True when the bytes are valid UTF-8 and hold no character that the viewer
// would take for a line break.
bool ShowableAsUtf8(std::string_view bytes);

// Decodes UTF-8 bytes; every lines_per_block-th CR LF becomes "\n", the
// others U+2028.
QString DecodeUtf8Text(std::string_view bytes, std::size_t lines_per_block = 1);

// Appends the text as UTF-8; "\n", "\r", "\r\n", U+2028 and U+2029 become CR LF.
void AppendUtf8Text(std::string& out, QStringView text);

}  // namespace ui
