// How a file name that is not UTF-8 reads: the 8-bit Cyrillic encoding whose
// reading of its bytes gives words, told by its letters, case included.
#pragma once

#include <functional>
#include <string>

#include "textlib/encodings.h"

namespace convert {

// True for a Cyrillic capital letter.
bool IsCyrillicCapital(char32_t c);

// The encoding the name's bytes read as, among those whose reading gives
// Cyrillic words (of one case, or a capital and small letters). Readings
// that agree on what the caller makes of them (made) need no choice; among
// the others the detector chooses. Null when none reads surely.
const textlib::Encoding* NameEncoding(
    const std::string& name, const std::function<std::string(const textlib::Encoding&)>& made);

}  // namespace convert
