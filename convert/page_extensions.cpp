/*
 * Turns the lines of an extension list into "*.EXT" patterns and finds the files that match them.
 * ExtensionOfLine decides what a line means for both scans, the one by folder path and the one
 * through an open folder handle, so the two read a list alike. Lines are handled in the order
 * given and their matches are not merged, so a caller that needs a file once has to drop repeats
 * itself.
 */
#include "convert/page_extensions.h"

#include "platform/folder_scan.h"
#include "platform/name_case.h"
#include "platform/paths.h"
#include "textlib/cnv2.h"

namespace convert {

std::vector<std::string> DefaultExtensions() {
  return {"HTM", "HTML"};
}

void UpCaseName(std::string& name) {
  platform::UpCaseUtf8(name, &UpCaseChar);
}

std::string ExtensionOfLine(std::string_view line) {
  std::string extension(line);
  TrimSpaces(extension);
  if (extension.empty()) return extension;
  UpCaseName(extension);
  // One dot goes, then blanks again, for a line such as ". htm": it becomes ". HTM", then " HTM",
  // then "HTM". A second dot stays, so "..htm" gives ".HTM".
  if (extension.front() == '.') extension.erase(0, 1);
  TrimSpaces(extension);
  return extension;
}

std::vector<std::string> ListFilesByExtension(const std::string& folder,
                                              const std::vector<std::string>& lines,
                                              std::vector<std::string>* links_out) {
  PathList paths;
  AddFilesByExtension(folder, lines, paths, links_out);
  return paths.Strings();
}

void AddFilesByExtension(const std::string& folder, const std::vector<std::string>& lines,
                         PathList& paths, std::vector<std::string>* links_out) {
  for (const std::string& line : lines) {
    const std::string extension = ExtensionOfLine(line);
    // An empty extension would leave the pattern "*.", so the line is passed over.
    if (extension.empty()) continue;
    // The extension may hold even a "/": the folder is whatever the whole
    // pattern says it is.
    const std::string pattern = folder + "*." + extension;
    // folder was joined without a separator, so unless empty it must already end in "/": "/a"
    // would give "/a*.HTM", a pattern for names beginning with "a".
    const std::string pattern_folder = platform::FolderPart(pattern);
    for (const std::string& name :
         platform::ListMatchingFiles(pattern_folder, platform::NamePart(pattern), links_out)) {
      paths.Add(pattern_folder, name);
    }
  }
}

void ForFilesByExtension(const platform::FolderHandle& folder, const std::string& prefix,
                         const std::vector<std::string>& lines,
                         std::vector<platform::Unreadable>& unreadable,
                         const std::function<void(std::string_view)>& take,
                         std::vector<std::string>* links_out) {
  for (const std::string& line : lines) {
    const std::string extension = ExtensionOfLine(line);
    if (!extension.empty()) {
      folder.ForMatchingFiles("*." + extension, prefix, unreadable, take, links_out);
    }
  }
}

}  // namespace convert
