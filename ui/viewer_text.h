// The viewer's side of the working text: bytes in, bytes out, one widget update
// per operation however large the text.
#pragma once

#include <string>
#include <string_view>

class QPlainTextEdit;

namespace ui {

// Replaces the viewer's text by the Windows-1251 (or, with utf8, UTF-8) bytes
// (CR LF breaks) and marks it unmodified. A large text goes in as a few thousand paragraphs holding
// many lines each, since the editor's cost grows with its paragraphs, not its lines; the user sees
// one line per line either way.
void ShowWin1251(QPlainTextEdit& viewer, std::string_view bytes, bool utf8 = false);

// The viewer's text as Windows-1251 (or UTF-8) bytes, every line break as CR LF. Reads the
// paragraphs' own text, which keeps U+00A0 (the plain-text accessor turns it
// into a blank).
std::string ReadWin1251(const QPlainTextEdit& viewer, bool utf8 = false);

}  // namespace ui
