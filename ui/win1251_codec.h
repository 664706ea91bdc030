// Windows-1251 bytes to and from the viewer's text. Every non-zero byte
// round-trips: 0x98, which Windows-1251 leaves unassigned, maps to U+0098, and
// CR LF pairs become the viewer's line breaks.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui {

// Decodes Windows-1251 bytes. Every lines_per_block-th CR LF becomes "\n", a
// new paragraph; the others become U+2028, a line break within the paragraph.
QString DecodeWin1251(std::string_view bytes, std::size_t lines_per_block = 1);

// Encodes text back to Windows-1251. Paragraph and line separators, "\n", "\r"
// and "\r\n" become CR LF; a character Windows-1251 cannot hold becomes "?".
std::string EncodeWin1251(QStringView text);
// The same, appended to out.
void AppendWin1251(std::string& out, QStringView text);

// Decodes a native path for display: UTF-8 as such, each byte outside it (a
// name from an old archive) as its Windows-1251 character.
QString DisplayPath(const std::string& path);

}  // namespace ui
