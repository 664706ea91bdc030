#include "convert/batch.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/file_identity.h"
#include "platform/file_io.h"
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

SkipReason LoadPage(const std::string& path, Document& doc) {
  if (!platform::IsRegularFile(path)) {
    return platform::IdentityOf(path) ? SkipReason::kNotAFile : SkipReason::kNoSuchFile;
  }
  std::string raw = platform::ReadWholeFile(path, kMemoCapacity);
  if (std::memchr(raw.data(), '\0', raw.size()) != nullptr) return SkipReason::kHoldsZeroByte;
  doc.Take(std::move(raw));
  return SkipReason::kNone;
}

PreparedSave PrepareSave(const std::string& path, const RecodeSettings& settings, Document& doc) {
  if (settings.target != kWindows1251 && settings.target != kKoi8r) {
    throw std::invalid_argument("the batch needs a target encoding");
  }
  PreparedSave prepared;
  RecodeResult& result = prepared.result;
  const Charset other = settings.target == kWindows1251 ? kKoi8r : kWindows1251;
  if (doc.DetectCharset() == other) {
    doc.RecodeText(static_cast<std::uint8_t>(settings.target));
    doc.RewriteCharset(settings.target);
    result.outcome = Outcome::kConverted;
  }
  result.saved_path = settings.lowercase_names ? LowerCasedPath(path) : path;
  const bool renamed = result.saved_path != path;
  if (settings.dry_run) {
    renamed ? platform::CheckRenamable(path, result.saved_path) : platform::CheckReplaceable(path);
  } else if (renamed) {
    prepared.pending = platform::PrepareReplaceRenamed(path, result.saved_path, doc.Text());
  } else {
    prepared.pending = platform::PrepareReplace(path, doc.Text());
  }
  return prepared;
}

}  // namespace convert
