/*
 * Returns the dialog's path as UTF-8, and searches the folder only when it holds U+FFFD and
 * nothing exists under that literal name.
 */
#include "ui/native_path.h"

#include "platform/file_io.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"
#include "ui/win1251_codec.h"

namespace ui {

std::string NativePath(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  if (!path.contains(QChar::ReplacementCharacter) || platform::Exists(bytes)) return bytes;
  const std::string folder = platform::FolderPart(bytes);
  const QString shown = DisplayPath(platform::NamePart(bytes));
  std::string found;
  for (const std::string& name : platform::ListMatchingFiles(folder, "*")) {
    // Both sides pass through DisplayPath, so names are compared as shown, not by bytes.
    if (DisplayPath(name) != shown) continue;
    if (!found.empty()) return bytes;  // two names show alike: neither is meant
    found = name;
  }
  // Without a match the UTF-8 form goes back, so the caller may get a path that does not exist.
  return found.empty() ? bytes : folder + found;
}

}  // namespace ui
