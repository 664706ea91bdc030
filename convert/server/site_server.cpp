#include "convert/server/site_server.h"

#include <algorithm>

#include "convert/page/page_kind.h"
#include "convert/server/php_declarations.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "textlib/char_class.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

// Apache reads an .htaccess of any length, and generated ones (lists of
// redirects) run to megabytes: one passed over would leave converted pages
// served as the old encoding. As long as the longest page the batch reads.
constexpr std::size_t kHtaccessLimit = std::size_t{256} << 20;

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

bool IsPhpPage(const std::string& name) {
  const std::vector<std::string> extensions = NameExtensions(name);
  if (extensions.empty()) return false;
  const std::string& last = extensions.back();
  return last == "php" || last == "phtml" || (last.starts_with("php") && last.size() == 4);
}

// The page's kind decides whether AddDefaultCharset reaches it: only pages
// sent as text/html or text/plain.
bool TakesDefaultCharset(const std::string& name) {
  const PageKind kind = PageKindOf(name);
  return kind == PageKind::kHtml || kind == PageKind::kPlain;
}

// The folder as the page's path names it, steps levels up; the absolute one
// where the path does not reach that far.
std::string NamedFolder(const std::string& page, const std::string& absolute, std::size_t up) {
  std::string named = platform::FolderPart(page);
  for (std::size_t i = 0; i < up; ++i) {
    if (named.empty()) return absolute;
    named.pop_back();  // its "/"
    const std::string name = platform::NamePart(named);
    if (name.empty() || name == "." || name == "..") return absolute;
    named = platform::FolderPart(named);
  }
  return named;
}

// A line that applies to the page, with where it came from.
struct Candidate {
  const ServerLine* line;
  const SiteServer::Folder* folder;
  std::size_t up;  // levels above the page's folder
};

}  // namespace

std::string CleanAbsolutePath(const std::string& path) {
  const std::string absolute = platform::AbsolutePath(path);
  std::vector<std::string> kept;
  for (std::string& part : Components(absolute)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::string clean;
  for (const std::string& part : kept) clean += "/" + part;
  if (clean.empty()) clean = "/";
  if (absolute.ends_with('/') && clean != "/") clean += '/';
  return clean;
}

std::vector<std::string> SiteFolders(const std::string& folder) {
  std::vector<std::string> folders;
  std::string at = folder;
  while (true) {
    folders.push_back(at);
    if (at == "/") break;
    std::string up = at.substr(0, at.size() - 1);
    const std::string name = platform::NamePart(up);
    if (name == "public_html" || name == "htdocs" || name == "www") break;
    at = platform::FolderPart(up);
    if (at.empty()) break;
  }
  return folders;
}

std::vector<std::string> NameExtensions(const std::string& name) {
  std::vector<std::string> extensions;
  std::size_t at = name.find('.', name.starts_with('.') ? 1 : 0);
  while (at != std::string::npos) {
    const std::size_t next = name.find('.', at + 1);
    std::string ext =
        name.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    for (char& c : ext) c = textlib::LowerAscii(c);
    if (!ext.empty()) extensions.push_back(std::move(ext));
    at = next;
  }
  return extensions;
}

std::string ServedText(const ServedDeclaration& served) {
  std::string label = served.line.label;
  for (char& c : label) c = textlib::LowerAscii(c);
  if (served.line.kind == ServerLine::Kind::kDefaultCharset && label == "on") label = "iso-8859-1";
  return label + " by " + served.file + " line " + std::to_string(served.line.line);
}

std::shared_ptr<const SiteServer::Folder> SiteServer::FolderOf(const std::string& folder) const {
  {
    const std::lock_guard guard(lock_);
    if (const auto known = folders_.find(folder); known != folders_.end()) return known->second;
  }
  auto read = std::make_shared<Folder>();
  read->path = folder;
  try {
    if (std::optional<std::string> text =
            platform::ReadRegularFile(folder + ".htaccess", kHtaccessLimit)) {
      read->text = std::move(*text);
      read->exists = true;
      read->read = ReadHtaccess(read->text);
    }
  } catch (const std::exception&) {
    // One that cannot be read is one the server cannot read either.
  }
  const std::lock_guard guard(lock_);
  return folders_.emplace(folder, std::move(read)).first->second;
}

std::optional<ServedDeclaration> SiteServer::ServedFor(const std::string& page,
                                                       std::string_view page_text) const {
  const std::string absolute = CleanAbsolutePath(page);
  const std::string name = platform::NamePart(absolute);
  const std::vector<std::string> chain = SiteFolders(platform::FolderPart(absolute));
  std::vector<std::shared_ptr<const Folder>> folders;
  for (const std::string& folder : chain) folders.push_back(FolderOf(folder));

  // Apache merges the folders from the root down, then the <Files> sections
  // in the same order: the last line that applies wins.
  std::vector<Candidate> lines;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = folders.size(); k-- > 0;) {
      const Folder& folder = *folders[k];
      for (const ServerLine& line : folder.read.lines) {
        const bool in_section = line.section >= 0;
        if (in_section != (pass == 1)) continue;
        if (in_section &&
            !SectionMatches(folder.read.sections[static_cast<std::size_t>(line.section)], name)) {
          continue;
        }
        lines.push_back({&line, &folder, k});
      }
    }
  }
  const auto last = [&](ServerLine::Kind kind) -> const Candidate* {
    for (auto c = lines.rbegin(); c != lines.rend(); ++c) {
      if (c->line->kind == kind) return &*c;
    }
    return nullptr;
  };
  const auto from_folder = [&](const Candidate& c) {
    ServedDeclaration served;
    served.absolute_file = c.folder->path + ".htaccess";
    served.file = NamedFolder(page, c.folder->path, c.up) + ".htaccess";
    served.line = *c.line;
    served.names = textlib::CharsetOfLabel(c.line->label);
    return served;
  };

  if (const Candidate* header = last(ServerLine::Kind::kHeader)) {
    // Sent last, over whatever else set the type; without a charset, none.
    if (header->line->label.empty() && !header->line->uncertain) return std::nullopt;
    return from_folder(*header);
  }
  for (const ServerLine::Kind kind :
       {ServerLine::Kind::kSourceEnc, ServerLine::Kind::kCharsetDefault}) {
    if (const Candidate* old_module = last(kind)) return from_folder(*old_module);
  }
  if (IsPhpPage(name)) {
    std::vector<ServerLine> calls = FindPhpDeclarations(page_text);
    // A header() names the type outright; ini_set only the default.
    std::stable_partition(calls.begin(), calls.end(), [](const ServerLine& line) {
      return line.kind == ServerLine::Kind::kPhpIniSet;
    });
    if (!calls.empty()) {
      ServedDeclaration served;
      served.file = page;
      served.absolute_file = absolute;
      served.line = calls.back();
      served.names = textlib::CharsetOfLabel(served.line.label);
      served.in_page = true;
      return served;
    }
    if (const Candidate* php = last(ServerLine::Kind::kPhpValue)) return from_folder(*php);
  }
  const Candidate* forced = last(ServerLine::Kind::kForceType);
  if (forced != nullptr && !forced->line->label.empty()) return from_folder(*forced);
  if (forced == nullptr) {
    // By the name's extensions, a later one over an earlier one; the type's
    // own charset over AddCharset's.
    const std::vector<std::string> extensions = NameExtensions(name);
    for (const ServerLine::Kind kind :
         {ServerLine::Kind::kAddType, ServerLine::Kind::kAddCharset}) {
      for (auto ext = extensions.rbegin(); ext != extensions.rend(); ++ext) {
        for (auto c = lines.rbegin(); c != lines.rend(); ++c) {
          if (c->line->kind != kind) continue;
          const std::vector<std::string>& listed = c->line->extensions;
          if (std::find(listed.begin(), listed.end(), *ext) == listed.end()) continue;
          // An AddType without charset= takes the type's charset away.
          if (c->line->label.empty()) break;
          return from_folder(*c);
        }
      }
    }
  }
  if (!TakesDefaultCharset(name)) return std::nullopt;
  if (const Candidate* fallback = last(ServerLine::Kind::kDefaultCharset)) {
    std::string word = fallback->line->label;
    for (char& c : word) c = textlib::LowerAscii(c);
    if (word == "off") return std::nullopt;
    ServedDeclaration served = from_folder(*fallback);
    if (word == "on") served.names = textlib::CharsetOfLabel("iso-8859-1");
    return served;
  }
  return std::nullopt;
}

}  // namespace convert
