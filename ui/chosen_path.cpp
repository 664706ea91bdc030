/*
 * Recovers a file's real bytes from dialog text by listing its folder and comparing names in the
 * lossy form the dialog shows, since that form cannot be turned back into bytes.
 */
#include "ui/chosen_path.h"

#include <QFile>

#include "platform/file_io.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"

namespace ui {

QString DialogText(const std::string& path) {
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

std::string ChosenPath(const QString& chosen) {
  const QByteArray encoded = QFile::encodeName(chosen);
  const std::string path(encoded.constData(), static_cast<std::size_t>(encoded.size()));
  // A name may truly hold U+FFFD, so a path that exists is taken as it stands.
  if (!chosen.contains(QChar::ReplacementCharacter) || platform::Exists(path)) return path;
  const std::string folder = platform::FolderPart(path);
  const QString shown = DialogText(platform::NamePart(path));
  std::string found;
  for (const std::string& name : platform::ListMatchingFiles(folder, "*", nullptr, true)) {
    if (DialogText(name) != shown) continue;
    if (!found.empty()) return path;  // two names show alike: no guessing
    found = name;
  }
  return found.empty() ? path : folder + found;
}

}  // namespace ui
