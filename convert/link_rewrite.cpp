/*
 * Replaces the file names in a page's references when the files they name are renamed. The
 * constructor turns the renames into a table from normalized old path to new file name; Rewrite
 * scans one page and is called back through Reference for the references found. Reference looks up
 * each resolved path and builds the new page piece by piece in out_. The page view, counters and
 * buffers are members, so one rewriter handles one page at a time.
 */
#include "convert/link_rewrite.h"

#include "convert/reference_url.h"

namespace convert {
namespace {

std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

bool IsStyleSheet(std::string_view path) {
  constexpr std::string_view kExtension = ".css";
  if (path.size() < kExtension.size()) return false;
  const std::string_view end = path.substr(path.size() - kExtension.size());
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    // Setting bit 0x20 turns 'C' (0x43) into 'c' (0x63) and leaves '.' (0x2E) alone, so ".CSS"
    // matches too.
    if ((end[i] | 0x20) != kExtension[i]) return false;
  }
  return true;
}

}  // namespace

Renames RenamesOfRun(
    const std::vector<std::string>& files,
    const std::function<std::string(const std::string&)>& saved_path,
    const std::function<bool(const std::string&, const std::string&)>& will_rename) {
  Renames renames;
  for (const std::string& file : files) {
    std::string saved = saved_path(file);
    if (saved == file || (will_rename && !will_rename(file, saved))) continue;
    renames.emplace(file, std::move(saved));
  }
  return renames;
}

LinkRewriter::LinkRewriter(const Renames& renames) {
  for (const auto& [from, to] : renames) {
    const std::string_view folder = FolderOf(from);
    // Only a new file name can be written into a reference's last step.
    if (FolderOf(to) != folder || to.size() == folder.size()) continue;
    NormalizePath(from, path_);
    new_names_.emplace(path_, to.substr(folder.size()));
  }
}

std::size_t LinkRewriter::Rewrite(std::string& text, std::string_view page_path) {
  if (new_names_.empty()) return 0;
  text_ = text;
  copied_ = 0;
  count_ = 0;
  NormalizePath(FolderOf(page_path), folder_);
  bool whole = true;
  if (IsStyleSheet(page_path)) {
    ScanCssReferences(text_, *this);
  } else {
    whole = ScanHtmlReferences(text_, *this);
  }
  // A scan that reports failure counts as no rewrite: text keeps its bytes even when out_ already
  // holds part of a new page.
  const std::size_t count = whole ? count_ : 0;
  if (count > 0) {
    out_.append(text_.substr(copied_));
    text.swap(out_);
  }
  // After a swap the viewed bytes belong to out_, which a later page overwrites, so the view is
  // dropped here.
  text_ = {};
  return count;
}

void LinkRewriter::Reference(std::size_t begin, std::size_t end, bool in_attribute) {
  const std::string_view reference = text_.substr(begin, end - begin);
  ReferenceName name;
  if (!ResolveReference(reference, in_attribute, folder_, path_, name)) return;
  const auto found = new_names_.find(std::string_view(path_));
  if (found == new_names_.end()) return;
  if (count_ == 0) {
    out_.clear();
    out_.reserve(text_.size() + text_.size() / 16 + 64);
  }
  // Copies what lies between the last rewritten name and this one, so references must arrive in
  // page order. Whatever follows the name goes out with the next copy, or with the tail in
  // Rewrite.
  out_.append(text_.substr(copied_, begin + name.begin - copied_));
  AppendRenamed(out_, reference.substr(name.begin, name.end - name.begin), in_attribute,
                std::string_view(path_).substr(name.in_path), found->second);
  copied_ = begin + name.end;
  ++count_;
}

}  // namespace convert
