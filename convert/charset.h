// Charset codes: the numbering equals the item index of the target radio group.
#pragma once

namespace convert {

enum Charset : int {
  kNoCharset = -1,
  kWindows1251 = 0,
  kKoi8r = 1,
};

}  // namespace convert
