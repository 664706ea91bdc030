// Putting entries on the window's file list and reading them back, the way the
// program itself does, through the list's own operations.
#pragma once

#include <string>
#include <vector>

#include "ui/cnv1.h"

namespace testing_support {

// Appends the paths as entries, selecting nothing.
inline void ListPaths(TForm1& form, const std::vector<std::string>& paths) {
  form.ListBox1->Append(paths);
}

inline std::vector<std::string> ListedPaths(const TForm1& form) {
  return form.ListBox1->Paths();
}

}  // namespace testing_support
