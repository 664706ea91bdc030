// The encodings a page can be converted between.
#pragma once

namespace textlib {

enum class Charset { kWindows1251, kKoi8r, kUtf8 };

}  // namespace textlib
