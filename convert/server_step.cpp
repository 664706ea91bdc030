#include "convert/server_step.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "convert/journal/content_hash.h"
#include "platform/file_io.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"
#include "textlib/char_class.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

// The pages one server line sends in another encoding than the target.
struct LineGroup {
  ServedDeclaration served;
  std::vector<std::string> pages;  // absolute
  std::vector<std::string> named;  // as the run names them
};

std::string Key(const ServedDeclaration& served) {
  return served.absolute_file + '\n' + std::to_string(served.line.line);
}

bool SameLine(const std::optional<ServedDeclaration>& a, const ServedDeclaration& b) {
  return a && !a->in_page && a->absolute_file == b.absolute_file && a->line.line == b.line.line;
}

// Every file below folder (absolute, ending in "/") the line decides for.
void CoveredFiles(const SiteServer& server, const std::string& folder,
                  const ServedDeclaration& served, std::vector<std::string>& covered) {
  for (const std::string& name : platform::ListMatchingFiles(folder, "*")) {
    if (SameLine(server.ServedFor(folder + name, ""), served)) covered.push_back(folder + name);
  }
  for (const std::string& sub : platform::ListSubfolders(folder)) {
    CoveredFiles(server, folder + sub + "/", served, covered);
  }
}

// The directive of the line, its label naming target, as it would stand in a
// section of its own; empty when the line cannot be taken out whole.
std::string DirectiveNaming(const std::string& text, const ServerLine& line,
                            std::string_view name) {
  const std::size_t start = text.rfind('\n', line.begin == 0 ? 0 : line.begin - 1);
  std::size_t from = start == std::string::npos ? 0 : start + 1;
  std::size_t to = text.find('\n', line.end);
  if (to == std::string::npos) to = text.size();
  while (from < line.begin && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to > line.end && (text[to - 1] == '\r' || text[to - 1] == ' ')) --to;
  std::string directive = text.substr(from, line.begin - from);
  directive.append(name);
  directive.append(text.substr(line.end, to - line.end));
  // A line continued from the one before does not start with its directive.
  const std::string first = directive.substr(0, directive.find_first_of(" \t"));
  if (first.empty() || !textlib::IsAsciiLetter(first[0])) return {};
  return directive;
}

// The name as a regular expression matching it alone, or "" for a name no
// quoted section can hold.
std::string NamePattern(const std::string& name) {
  std::string pattern;
  for (const char c : name) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return {};
    if (std::string_view(".^$|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Writes the file's new text, the journal keeping the old one first.
void Write(const std::string& path, const std::string& old_text, const std::string& new_text,
           bool existed, UndoJournal* journal) {
  // A new .htaccess starts empty, so that the journal has a file to keep:
  // an undo leaves it empty, which the server reads as no file.
  if (!existed) platform::ReplaceFile(path, "");
  // Prepared before the journal keeps the old file, as a page's write is:
  // the kept name must not make the file one to rewrite in place.
  platform::PendingReplace pending = platform::PrepareReplace(path, new_text);
  std::string ticket;
  if (journal != nullptr) {
    ticket = journal->Begin(path, path, ContentHash(old_text), new_text, pending.InPlace());
  }
  try {
    pending.Commit();
  } catch (...) {
    if (journal != nullptr) journal->Abandon(ticket);
    throw;
  }
  if (journal != nullptr) journal->Done(ticket);
}

}  // namespace

std::vector<ServerChange> BringServerInLine(const std::vector<std::string>& converted,
                                            Charset target, const SiteServer& server,
                                            UndoJournal* journal, bool dry_run) {
  const std::string_view name = textlib::EncodingOf(target).name;
  std::map<std::string, LineGroup> groups;
  std::set<std::string> done;  // absolute
  for (const std::string& page : converted) {
    const std::string absolute = CleanAbsolutePath(page);
    done.insert(absolute);
    std::optional<ServedDeclaration> served = server.ServedFor(page, "");
    if (!served || served->in_page || served->line.uncertain || !served->names ||
        *served->names == target) {
      continue;
    }
    LineGroup& group = groups[Key(*served)];
    group.served = std::move(*served);
    group.pages.push_back(absolute);
    group.named.push_back(page);
  }

  // By file: the lines to rewrite in place, and the sections to add.
  std::map<std::string, std::vector<const LineGroup*>> rewrites;
  struct Override {
    std::string named_file;
    std::vector<std::string> sections;
    std::size_t pages = 0;
    std::string error;
  };
  std::map<std::string, Override> overrides;  // by folder, absolute
  for (const auto& [key, group] : groups) {
    std::vector<std::string> covered;
    CoveredFiles(server, platform::FolderPart(group.served.absolute_file), group.served, covered);
    const bool all_in_run = std::all_of(covered.begin(), covered.end(), [&](const std::string& f) {
      return done.contains(CleanAbsolutePath(f));
    });
    if (all_in_run) {
      rewrites[group.served.absolute_file].push_back(&group);
      continue;
    }
    // Each page's folder overrides the line for its converted pages alone.
    const std::shared_ptr<const SiteServer::Folder> source =
        server.FolderOf(platform::FolderPart(group.served.absolute_file));
    const std::string directive = DirectiveNaming(source->text, group.served.line, name);
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> by_folder;
    for (std::size_t i = 0; i < group.pages.size(); ++i) {
      auto& [named, names] = by_folder[platform::FolderPart(group.pages[i])];
      named = platform::FolderPart(group.named[i]) + ".htaccess";
      names.push_back(platform::NamePart(group.pages[i]));
    }
    for (const auto& [folder, named_names] : by_folder) {
      Override& override_here = overrides[folder];
      override_here.named_file = named_names.first;
      std::string alternatives;
      for (const std::string& page_name : named_names.second) {
        const std::string pattern = NamePattern(page_name);
        if (pattern.empty() || directive.empty()) {
          override_here.error = "cannot override line " + std::to_string(group.served.line.line) +
                                " of " + group.served.file + " for " + page_name;
        }
        alternatives += (alternatives.empty() ? "" : "|") + pattern;
      }
      override_here.pages += named_names.second.size();
      override_here.sections.push_back("<FilesMatch \"^(" + alternatives + ")$\">\n  " + directive +
                                       "\n</FilesMatch>\n");
    }
  }

  // Each file's new text, written once: a folder may both rewrite a line
  // and take an override.
  struct NewText {
    std::string old_text, text;
    bool existed = true;
    std::size_t change;  // its entry in changes
  };
  std::map<std::string, NewText> texts;
  std::vector<ServerChange> changes;
  const auto text_of = [&](const std::string& file, const std::string& named) -> NewText& {
    auto found = texts.find(file);
    if (found != texts.end()) return found->second;
    const std::shared_ptr<const SiteServer::Folder> folder =
        server.FolderOf(platform::FolderPart(file));
    ServerChange change;
    change.absolute_file = file;
    change.file = named;
    change.created = !folder->exists;
    changes.push_back(std::move(change));
    return texts[file] = {folder->text, folder->text, folder->exists, changes.size() - 1};
  };
  for (const auto& [file, lines] : rewrites) {
    NewText& new_text = text_of(file, lines.front()->served.file);
    ServerChange& change = changes[new_text.change];
    std::vector<const ServerLine*> edits;
    for (const LineGroup* group : lines) {
      edits.push_back(&group->served.line);
      change.lines.push_back(group->served.line.line);
    }
    std::sort(edits.begin(), edits.end(),
              [](const ServerLine* a, const ServerLine* b) { return a->begin > b->begin; });
    for (const ServerLine* line : edits) {
      new_text.text.replace(line->begin, line->end - line->begin, name);
    }
    std::sort(change.lines.begin(), change.lines.end());
  }
  for (const auto& [folder_path, override_here] : overrides) {
    NewText& new_text = text_of(folder_path + ".htaccess", override_here.named_file);
    ServerChange& change = changes[new_text.change];
    change.overridden = override_here.pages;
    change.error = override_here.error;
    std::string& text = new_text.text;
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    text += "# The pages below were converted to " + std::string(name) + "\n";
    for (const std::string& section : override_here.sections) text += section;
  }
  for (const auto& [file, new_text] : texts) {
    ServerChange& change = changes[new_text.change];
    if (dry_run || !change.error.empty()) continue;
    try {
      Write(file, new_text.old_text, new_text.text, new_text.existed, journal);
    } catch (const std::exception& error) {
      change.error = error.what();
    }
  }
  return changes;
}

}  // namespace convert
