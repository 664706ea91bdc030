// The page encodings between the conversion core and its callers.
#pragma once

#include "textlib/charset.h"

namespace convert {

using textlib::Charset;

}  // namespace convert
