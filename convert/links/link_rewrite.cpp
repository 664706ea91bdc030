#include "convert/links/link_rewrite.h"

#include <optional>

#include "convert/links/reference_scan.h"
#include "convert/links/reference_url.h"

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

LinkRewriter::LinkRewriter(const Renames& renames, const Renames& folders, bool utf8_names)
    : utf8_names_(utf8_names) {
  std::string normalized;
  for (const Renames* moves : {&renames, &folders}) {
    for (const auto& [from, to] : *moves) {
      const std::string_view folder = FolderOf(from);
      // Only a new name can be written into a reference's step.
      if (FolderOf(to) != folder || to.size() == folder.size()) continue;
      NormalizePath(from, normalized);
      new_names_.emplace(normalized, to.substr(folder.size()));
      folders_ = folders_ || moves == &folders;
    }
  }
}

namespace {

// One page's rewrite. Its buffers are kept per thread, so a page with nothing
// to rewrite costs no allocation once a thread has seen a few pages.
class PageRewrite : public ReferenceSink {
 public:
  PageRewrite(const LinkRewriter::NewNames& new_names, std::string_view text,
              std::string_view page_path, bool by_steps, bool raw_high)
      : new_names_(new_names),
        text_(text),
        buffers_(ThreadBuffers()),
        by_steps_(by_steps),
        raw_high_(raw_high) {
    NormalizePath(FolderOf(page_path), buffers_.folder);
    if (by_steps_) page_folder_ = buffers_.folder;
  }

  // The count of references rewritten; with any, out holds the new page.
  std::size_t Run(bool style_sheet) {
    if (style_sheet) {
      ScanCssReferences(text_, *this);
    } else {
      if (!ResolveAgainstBase()) return 0;
      ScanHtmlReferences(text_, *this);
    }
    if (count_ == 0) return 0;
    buffers_.out.append(text_.substr(copied_));
    return count_;
  }

  // The page's references resolve against its <base href>, which points
  // outside the files of the run: they are left alone.
  bool BaseElsewhere() const { return base_elsewhere_; }

  std::string& Out() { return buffers_.out; }

 private:
  struct Buffers {
    std::string folder;                // the page's folder, normalized
    std::string path;                  // the file a reference names
    std::string out;                   // the rewritten page, once a reference is rewritten
    std::vector<ReferenceStep> steps;  // the folders a reference passes through
  };
  static Buffers& ThreadBuffers() {
    thread_local Buffers buffers;
    return buffers;
  }

  // Makes the page's <base href>, when it has one, the folder its references
  // resolve against; false when that base is no place among the run's files
  // (a scheme, a host, the server's root).
  bool ResolveAgainstBase() {
    const std::optional<BaseHref> base = FindBaseHref(text_);
    if (!base) return true;
    base_begin_ = base->begin;
    ReferenceName name;
    if (!ResolveReference(BaseProbe(base->begin, base->end), true, buffers_.folder, buffers_.path,
                          name)) {
      base_elsewhere_ = true;
      return false;
    }
    buffers_.folder.assign(buffers_.path, 0, buffers_.path.size() - 1);
    return true;
  }

  // A reference to a file in the folder of the <base href> at text_[begin,
  // end): what a file name after its last "/" would resolve into.
  std::string BaseProbe(std::size_t begin, std::size_t end) const {
    std::string_view value = text_.substr(begin, end - begin);
    value = value.substr(0, value.find_first_of("?#"));
    const std::size_t slash = value.rfind('/');
    std::string probe(value.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    probe += 'x';
    return probe;
  }

  // The base a browser takes, when it passes through renamed folders, follows
  // them: the page's references resolve through it.
  bool Base(std::size_t begin, std::size_t end) override {
    if (!by_steps_ || begin != base_begin_) return true;
    ReferenceName name;
    if (!ResolveReference(BaseProbe(begin, end), true, page_folder_, buffers_.path, name,
                          &buffers_.steps)) {
      return true;
    }
    const std::string_view path(buffers_.path);
    bool rewritten = false;
    for (const ReferenceStep& step : buffers_.steps) {
      rewritten |= Rename(text_.substr(begin + step.begin, step.end - step.begin),
                          path.substr(step.in_path, step.path_end - step.in_path),
                          path.substr(0, step.path_end), true);
    }
    if (rewritten) ++count_;
    return true;
  }

  void Reference(std::size_t begin, std::size_t end, bool in_attribute) override {
    const std::string_view reference = text_.substr(begin, end - begin);
    ReferenceName name;
    if (!ResolveReference(reference, in_attribute, buffers_.folder, buffers_.path, name,
                          by_steps_ ? &buffers_.steps : nullptr)) {
      return;
    }
    const std::string_view path(buffers_.path);
    bool rewritten = false;
    if (by_steps_) {
      for (const ReferenceStep& step : buffers_.steps) {
        rewritten |= Rename(reference.substr(step.begin, step.end - step.begin),
                            path.substr(step.in_path, step.path_end - step.in_path),
                            path.substr(0, step.path_end), in_attribute);
      }
    }
    rewritten |= Rename(reference.substr(name.begin, name.end - name.begin),
                        path.substr(name.in_path), path, in_attribute);
    if (rewritten) ++count_;
  }

  // Writes the new name of what old_path names over its step written (a view
  // into the page), when it is renamed.
  bool Rename(std::string_view written, std::string_view old_name, std::string_view old_path,
              bool in_attribute) {
    const auto found = new_names_.find(old_path);
    if (found == new_names_.end()) return false;
    std::string& out = buffers_.out;
    if (!started_) {
      started_ = true;
      out.clear();
      out.reserve(text_.size() + text_.size() / 16 + 64);
    }
    const auto at = static_cast<std::size_t>(written.data() - text_.data());
    out.append(text_.substr(copied_, at - copied_));
    AppendRenamed(out, written, in_attribute, old_name, found->second, raw_high_);
    copied_ = at + written.size();
    return true;
  }

  const LinkRewriter::NewNames& new_names_;
  const std::string_view text_;
  Buffers& buffers_;
  const bool by_steps_;
  const bool raw_high_;
  std::string page_folder_;  // normalized, for a base followed step by step
  std::size_t base_begin_ = std::string_view::npos;
  bool started_ = false;
  std::size_t copied_ = 0;
  std::size_t count_ = 0;
  bool base_elsewhere_ = false;
};

}  // namespace

std::size_t LinkRewriter::Rewrite(std::string& text, std::string_view page_path,
                                  bool page_utf8) const {
  std::string out;
  const std::size_t count = RewriteInto(text, page_path, out, nullptr, page_utf8);
  if (count > 0) text.swap(out);
  return count;
}

std::size_t LinkRewriter::RewriteInto(std::string_view text, std::string_view page_path,
                                      std::string& out, bool* base_elsewhere,
                                      bool page_utf8) const {
  if (new_names_.empty()) return 0;
  PageRewrite page(new_names_, text, page_path, folders_, !utf8_names_ || page_utf8);
  const std::size_t count = page.Run(IsStyleSheet(page_path));
  if (count > 0) out = std::move(page.Out());
  if (base_elsewhere != nullptr) *base_elsewhere = page.BaseElsewhere();
  return count;
}

}  // namespace convert
