// The window's Russian words for encodings in status texts and tooltips.
#pragma once

#include <QString>

#include "convert/page/page_encoding.h"
#include "textlib/detect.h"

namespace ui {

// What the content reads as: an encoding's name, or a word for no answer.
QString ReadingText(textlib::Reading reading);
// An encoding by its name, in lower case as the other texts have it.
QString CharsetText(convert::Charset charset);
// The encoding a page declares, by the name the rules know it by.
QString DeclaredText(const convert::PageEncoding& page);

}  // namespace ui
