// A page put into the viewer by what its content reads as, not by what it
// declares: the working text the viewer then holds, and how it shows it.
#pragma once

#include "convert/page/document.h"
#include "textlib/detect.h"

namespace ui {

// Leaves text the viewer can show by reading: an 8-bit page other than
// Windows-1251 is recoded into Windows-1251 for reading (a character it lacks
// keeps its byte). True when the viewer is to show the text as UTF-8.
bool ReadAsWin1251(convert::Document& doc, textlib::Reading reading);

}  // namespace ui
