#include "convert/links/lower_cased_path.h"

#include <optional>
#include <utility>

#include "platform/name_case.h"
#include "platform/paths.h"
#include "textlib/cnv2.h"

namespace convert {

std::string LowerCasedPath(const std::string& path) {
  std::string name = platform::NamePart(path);
  if (std::optional<std::string> lower = platform::LowerCaseUtf8(name)) {
    name = std::move(*lower);
  } else {
    LoCaseStr(name);
  }
  return platform::FolderPart(path) + name;
}

}  // namespace convert
