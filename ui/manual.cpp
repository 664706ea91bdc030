/*
 * Goes from the program's folder to its parent, then down into share.
 */
#include "ui/manual.h"

#include "platform/paths.h"

namespace ui {

std::string ManualPath() {
  std::string bin = platform::ProgramFolder();
  // Without its last character the path ends in the folder's own name, which FolderPart cuts off.
  if (!bin.empty()) bin.pop_back();
  return platform::FolderPart(bin) + "share/tarvolin/tarvolin.ru.html";
}

}  // namespace ui
