// The encodings a page can be converted between.
#pragma once

namespace textlib {

// The first three are the window's targets, in the order of its choice.
enum class Charset { kWindows1251, kKoi8r, kUtf8, kIbm866, kIso88595, kMacCyrillic, kKoi8u };

}  // namespace textlib
