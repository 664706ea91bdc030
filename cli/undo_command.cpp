#include "cli/undo_command.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "cli/json_lines.h"
#include "cli/printable.h"
#include "convert/journal/content_hash.h"
#include "convert/journal/page_restore.h"
#include "convert/journal/undo_run.h"
#include "convert/run_options.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/journal_files.h"
#include "platform/paths.h"

namespace cli {
namespace {

std::string PageCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " page" : " pages");
}

// The journal is used only when nobody else could have planted runs in it;
// what a kill left half done is put back before anything else.
bool OpenJournal(const RunContext& context) {
  const std::string problem = convert::JournalRootProblem(context.journal_root);
  if (!problem.empty()) {
    context.err << "tarvolin-recode: " << Printable(problem) << "; nothing is done\n";
    return false;
  }
  try {
    convert::SettleJournal(context.journal_root, SettledNote(context));
  } catch (const std::exception& error) {
    // Only a problem with the root stops the command: an exception while settling is printed, and
    // the journal is used all the same.
    context.err << "tarvolin-recode: " << Printable(error.what()) << '\n';
  }
  return true;
}

}  // namespace

namespace {

// The run an undo takes: the one named, or the newest whose pages answer the
// question, and how it was chosen (empty for a run named by its id).
struct ChosenRun {
  std::string id;
  std::string chosen_by;
};

// True when path is target or lies under it.
bool Under(const std::string& path, const std::string& target) {
  return path == target || (path.size() > target.size() && path.starts_with(target) &&
                            (target.ends_with('/') || path[target.size()] == '/'));
}

std::optional<ChosenRun> ChooseRun(const std::string& asked, const RunContext& context) {
  const std::vector<std::string> ids = convert::JournalRunIds(context.journal_root);
  if (!asked.empty() && std::find(ids.begin(), ids.end(), asked) != ids.end()) {
    return ChosenRun{asked, {}};
  }
  // Bare, the runs of pages all in the working folder or below it; with a
  // PATH, the runs that touched a page there (under either of its names).
  const bool by_folder = asked.empty();
  std::string target = platform::AbsolutePath(asked);
  while (target.size() > 1 && target.ends_with('/') && !by_folder) target.pop_back();
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    std::optional<convert::JournalRun> run;
    try {
      run = convert::ReadJournalRun(context.journal_root, *id);
    } catch (const std::exception&) {
      continue;  // told when it is listed or named
    }
    if (!run || run->entries.empty()) continue;
    const bool fits =
        by_folder ? Under(convert::CommonFolder(*run), target)
                  : std::any_of(run->entries.begin(), run->entries.end(), [&](const auto& entry) {
                      return Under(entry.old_path, target) || Under(entry.new_path, target);
                    });
    if (fits) {
      return ChosenRun{*id, by_folder ? "the newest run of pages in " + Printable(target)
                                      : "the newest run that touched " + Printable(target)};
    }
  }
  if (ids.empty() && by_folder) {
    context.err << "tarvolin-recode: no run to undo in " << Printable(context.journal_root) << '\n';
  } else if (by_folder) {
    context.err << "tarvolin-recode: no run of pages in " << Printable(target)
                << convert::FlagText(
                       " or below it ({list_runs} lists the runs; {undo} RUN takes one)\n");
  } else {
    context.err << "tarvolin-recode: no run '" << Printable(asked)
                << "' in the journal, and no run touched a page under " << Printable(target)
                << convert::FlagText(" ({list_runs} lists them)\n");
  }
  return std::nullopt;
}

// The first line: which run is taken back (or would be), and why that one.
void ReportChosen(const ChosenRun& chosen, const convert::JournalRun& run, bool dry_run,
                  const RunContext& context) {
  std::size_t pages = 0;
  for (std::size_t i = 0; i < run.entries.size(); ++i) pages += !run.entries.IsFolder(i);
  if (context.json) {
    JsonObject line;
    line["run"] = run.id;
    line["started"] = platform::LocalTimeText(run.started);
    line["pages"] = pages;
    line["folder"] = Printable(convert::CommonFolder(run));
    line["chosen-by"] =
        chosen.chosen_by.empty() ? JsonObject(nullptr) : JsonObject(chosen.chosen_by);
    line["dry-run"] = dry_run;
    WriteLine(context.out, JsonObject{{"undo", line}});
    return;
  }
  context.out << (dry_run ? "would undo run " : "undoing run ") << run.id << " ("
              << platform::LocalTimeText(run.started) << ", " << PageCount(pages) << " in "
              << Printable(convert::CommonFolder(run)) << ')';
  if (!chosen.chosen_by.empty()) context.out << ": " << chosen.chosen_by;
  context.out << '\n' << std::flush;
}

// A page back (or, dry, that would be back), its old name first.
void TellRestored(const RunContext& context, const convert::JournalEntry& entry, bool dry_run) {
  const std::string slash = entry.folder ? "/" : "";
  if (context.json) {
    JsonObject line = PageObject(entry.old_path + slash, dry_run ? "would-restore" : "restored");
    line["was"] = entry.new_path != entry.old_path ? JsonObject(Printable(entry.new_path) + slash)
                                                   : JsonObject(nullptr);
    WriteLine(context.out, line);
    return;
  }
  context.out << (dry_run ? "would restore " : "restored ") << Printable(entry.old_path) << slash;
  if (entry.new_path != entry.old_path) {
    context.out << " (was " << Printable(entry.new_path) << slash << ')';
  }
  context.out << '\n';
}

// A page changed since the run, kept as it is; detail says more ("" for none).
void TellChanged(const RunContext& context, const convert::JournalEntry& entry,
                 const std::string& detail) {
  const std::string slash = entry.folder ? "/" : "";
  if (context.json) {
    JsonObject line = PageObject(entry.new_path + slash, "changed");
    line["reason"] = "changed since the run" + detail + ", kept as it is";
    WriteLine(context.out, line);
    return;
  }
  context.out << "changed " << Printable(entry.new_path) << slash << ": changed since the run"
              << detail << ", kept as it is\n";
}

void TellFailed(const RunContext& context, const convert::JournalEntry& entry,
                const std::string& error) {
  if (context.json) {
    JsonObject line = PageObject(entry.new_path, "error");
    line["reason"] = Printable(error);
    WriteLine(context.out, line);
    return;
  }
  context.err << "error " << Printable(entry.new_path) << ": " << Printable(error) << '\n'
              << std::flush;
}

// The counts of one run.
void TellCounts(const RunContext& context, const std::string& id, std::size_t restored,
                std::size_t changed, std::size_t failed, bool all_back, bool dry_run) {
  if (context.json) {
    JsonObject counts;
    counts["run"] = id;
    counts[dry_run ? "would-restore" : "restored"] = restored;
    counts["changed"] = changed;
    counts["failed"] = failed;
    counts["dry-run"] = dry_run;
    counts["left-in-journal"] = dry_run || !all_back;
    WriteLine(context.out, JsonObject{{"counts", counts}});
    return;
  }
  context.out << "run " << id << ": " << restored
              << (dry_run ? " would be restored, " : " restored, ") << changed
              << " changed since the run, " << failed << " failed";
  if (dry_run) {
    context.out << " (dry run: nothing written)";
  } else if (!all_back) {
    context.out << "; the run stays in the journal";
  }
  context.out << '\n' << std::flush;
}

// One run being taken back, and what became of its pages so far.
struct Undoing {
  Undoing(std::string run_id, convert::OpenRun run) : id(std::move(run_id)), open(std::move(run)) {}
  std::string id;
  convert::OpenRun open;
  std::size_t restored = 0;
  // The pages that could not be put back, by kept name: a later pass tries
  // them again, and each is told and counted once.
  std::set<std::string> failed;
  convert::UndoLeft left;
  bool all_back = false;
  // The pages found changed in the last pass, by their place in the run: a
  // later pass may still take them back.
  std::map<std::size_t, convert::JournalEntry> changed;
};

// The run of the journal, other than the ones undone, that took the page on
// from the bytes entry left it with: it changed the page after this run.
std::string LaterRun(const std::string& root, const std::vector<std::string>& undone,
                     const convert::JournalEntry& entry) {
  for (const std::string& id : convert::JournalRunIds(root)) {
    if (std::find(undone.begin(), undone.end(), id) != undone.end()) continue;
    const std::optional<convert::JournalRun> run = convert::ReadJournalRun(root, id);
    if (!run) continue;
    for (const convert::JournalEntry& later : run->entries) {
      if (!later.folder && later.old_path == entry.new_path && later.old_hash == entry.new_hash &&
          later.step != convert::PageStep::kBack) {
        return id;
      }
    }
  }
  return {};
}

// A page's change by one of the runs undone.
struct Change {
  std::size_t run;
  const convert::JournalEntry* entry;
};

// The order the runs changed a page in, from their changes alone: each takes
// the page from (old name, old bytes) to (new name, new bytes), and every
// change was made once, so the changes form one trail through those states
// (Hierholzer's walk), ending where the page stands now. Runs at once may give
// a page the same bytes twice (koi8-r, utf-8, koi8-r again): any trail that
// uses every change gives the same bytes back. Empty when there is no such
// trail (another program wrote the page on the way).
std::vector<std::size_t> ChangeOrder(const std::vector<Change>& changes, const std::string& now) {
  const auto from = [&](std::size_t i) {
    return changes[i].entry->old_path + '\0' + changes[i].entry->old_hash;
  };
  const auto to = [&](std::size_t i) {
    return changes[i].entry->new_path + '\0' + changes[i].entry->new_hash;
  };
  std::map<std::string, std::vector<std::size_t>> leaving;
  std::map<std::string, int> balance;  // out minus in
  for (std::size_t i = 0; i < changes.size(); ++i) {
    leaving[from(i)].push_back(i);
    ++balance[from(i)];
    --balance[to(i)];
  }
  std::string start = now;
  for (const auto& [state, b] : balance) {
    if (b == 1) start = state;
  }
  // Iterative Hierholzer: edges come off the stack in reverse trail order.
  std::vector<std::size_t> reversed;
  std::vector<std::pair<std::string, std::size_t>> stack = {{start, SIZE_MAX}};
  while (!stack.empty()) {
    std::vector<std::size_t>& out = leaving[stack.back().first];
    if (out.empty()) {
      if (stack.back().second != SIZE_MAX) reversed.push_back(stack.back().second);
      stack.pop_back();
    } else {
      const std::size_t edge = out.back();
      out.pop_back();
      stack.emplace_back(to(edge), edge);
    }
  }
  if (reversed.size() != changes.size() || to(reversed.front()) != now) return {};
  for (std::size_t k = 1; k < reversed.size(); ++k) {
    if (from(reversed[k - 1]) != to(reversed[k])) return {};
  }
  return reversed;  // the last change first
}

// The changes (run, kept name) that must wait, each with the run whose change
// goes first.
using Waits = std::map<std::pair<std::size_t, std::string>, std::size_t>;

// The changes (run, kept name) that must wait: of a page that several of the
// runs changed, only the last change goes back now. A page whose changes
// make no such chain (another program wrote it) waits for nothing.
// The other runs of the journal count too (numbered on after runs): a change
// of a run undone alone waits for their later changes of the page.
Waits Waiting(const std::vector<Undoing>& runs, const std::vector<convert::JournalRun>& others) {
  std::vector<const convert::JournalEntries*> all;
  for (const Undoing& run : runs) all.push_back(&run.open.run.entries);
  for (const convert::JournalRun& run : others) all.push_back(&run.entries);
  const auto counted = [&](std::size_t r, std::size_t i) {
    return !all[r]->IsFolder(i) && all[r]->Step(i) != convert::PageStep::kBack;
  };
  // Only a change that shares a path with another can wait: found first by
  // the paths' hashes alone, so a run of 100,000 pages none of which another
  // change touched costs a few bytes a page here, not its paths again.
  const auto hash = [](const std::string& path) { return std::hash<std::string>()(path); };
  std::vector<std::size_t> hashes;
  for (std::size_t r = 0; r < all.size(); ++r) {
    for (std::size_t i = 0; i < all[r]->size(); ++i) {
      if (!counted(r, i)) continue;
      const std::string old_path = all[r]->OldPath(i);
      const std::string new_path = all[r]->NewPath(i);
      hashes.push_back(hash(old_path));
      if (new_path != old_path) hashes.push_back(hash(new_path));
    }
  }
  std::sort(hashes.begin(), hashes.end());
  std::vector<std::size_t> shared;
  for (std::size_t k = 1; k < hashes.size(); ++k) {
    if (hashes[k] == hashes[k - 1] && (shared.empty() || shared.back() != hashes[k])) {
      shared.push_back(hashes[k]);
    }
  }
  hashes = {};
  const auto is_shared = [&](const std::string& path) {
    return std::binary_search(shared.begin(), shared.end(), hash(path));
  };
  // Changes linked by their paths belong to one page.
  std::deque<convert::JournalEntry> held;  // the changes that may wait, made whole
  std::map<std::string, std::vector<Change>> pages;
  std::map<std::string, std::string> page_of;  // a path to the first path of its page
  for (std::size_t r = 0; r < all.size() && !shared.empty(); ++r) {
    for (std::size_t i = 0; i < all[r]->size(); ++i) {
      if (!counted(r, i) || (!is_shared(all[r]->OldPath(i)) && !is_shared(all[r]->NewPath(i)))) {
        continue;
      }
      const convert::JournalEntry& entry = held.emplace_back((*all[r])[i]);
      std::string key = entry.old_path;
      if (const auto known = page_of.find(entry.old_path); known != page_of.end()) {
        key = known->second;
      } else if (const auto known_new = page_of.find(entry.new_path); known_new != page_of.end()) {
        key = known_new->second;
      }
      page_of.emplace(entry.old_path, key);
      page_of.emplace(entry.new_path, key);
      pages[key].push_back({r, &entry});
    }
  }
  Waits waiting;
  for (const auto& [key, changes] : pages) {
    if (changes.size() < 2) continue;
    std::set<std::string> places;
    for (const Change& change : changes) places.insert(change.entry->new_path);
    for (const std::string& place : places) {
      const std::optional<std::string> bytes =
          platform::ReadRegularFile(place, convert::kConvertedPageLimit);
      if (!bytes) continue;
      const std::vector<std::size_t> order =
          ChangeOrder(changes, place + '\0' + convert::ContentHash(*bytes));
      if (order.empty()) continue;
      for (std::size_t k = 0; k < changes.size(); ++k) {
        if (k == order.front()) continue;
        waiting.emplace(std::pair{changes[k].run, changes[k].entry->kept},
                        changes[order.front()].run);
      }
      break;
    }
  }
  return waiting;
}

// One pass over run: every page that holds what it wrote is taken back, but
// those waiting for another run. True when a page came back.
bool UndoPass(Undoing& run, std::size_t index, const Waits& waiting, const RunContext& context) {
  const std::size_t before = run.restored;
  run.changed.clear();
  run.left = {};
  std::size_t place = 0;
  try {
    run.all_back = convert::UndoJournalRun(
        run.open,
        [&](const convert::JournalEntry& entry, const convert::UndoReport& report) {
          ++place;
          switch (report.outcome) {
            case convert::UndoOutcome::kRestored:
              ++run.restored;
              run.failed.erase(entry.kept);
              TellRestored(context, entry, false);
              break;
            case convert::UndoOutcome::kNotReplaced:
              // Told failed before, found back now, its folder on disk.
              if (run.failed.erase(entry.kept) != 0) {
                ++run.restored;
                TellRestored(context, entry, false);
              }
              break;
            case convert::UndoOutcome::kChanged:
              run.changed.emplace(place, entry);
              break;
            case convert::UndoOutcome::kFailed:
              if (!run.failed.insert(entry.kept).second) break;
              TellFailed(context, entry, report.error);
              break;
          }
        },
        run.left, {}, context.jobs,
        [&](const convert::JournalEntry& entry) {
          return waiting.count({index, entry.kept}) != 0;
        });
  } catch (const platform::FileError& error) {
    run.left.errors.push_back(std::string(error.what()) +
                              (error.reason().empty() ? "" : ": " + error.reason()));
  } catch (const std::exception& error) {
    run.left.errors.push_back(error.what());
  }
  return run.restored > before;
}

// What taking the run back would do, each page as it stands now, nothing
// written. True when every page would be back.
bool TellDryRun(const Undoing& run, const RunContext& context) {
  std::size_t restored = 0, changed = 0, failed = 0;
  for (std::size_t i = run.open.run.entries.size(); i-- > 0;) {
    if (run.open.run.entries.Step(i) == convert::PageStep::kBack) continue;
    const convert::JournalEntry entry = run.open.run.entries[i];
    const convert::UndoReport report = convert::WouldPutBack(entry);
    switch (report.outcome) {
      case convert::UndoOutcome::kRestored:
        ++restored;
        TellRestored(context, entry, true);
        break;
      case convert::UndoOutcome::kNotReplaced:
        break;
      case convert::UndoOutcome::kChanged:
        ++changed;
        TellChanged(context, entry, "");
        break;
      case convert::UndoOutcome::kFailed:
        ++failed;
        TellFailed(context, entry, report.error);
        break;
    }
  }
  for (const std::string& problem : run.open.run.problems) {
    context.err << "tarvolin-recode: damaged journal: " << Printable(problem) << '\n';
  }
  const bool all_back = changed == 0 && failed == 0 && run.open.run.problems.empty();
  TellCounts(context, run.id, restored, changed, failed, all_back, true);
  return all_back;
}

}  // namespace

int RunUndo(const std::vector<std::string>& runs, const RunContext& context, bool dry_run) {
  if (!OpenJournal(context)) return 1;
  const std::string& root = context.journal_root;
  // A RUN is taken as named; a PATH, or nothing, chooses one and says why.
  std::vector<std::string> ids;
  std::vector<ChosenRun> chosen;
  for (const std::string& asked : runs.empty() ? std::vector<std::string>{""} : runs) {
    std::optional<ChosenRun> run = ChooseRun(asked, context);
    if (!run) return 1;
    ids.push_back(run->id);
    if (!run->chosen_by.empty()) chosen.push_back(std::move(*run));
  }
  std::vector<Undoing> undoing;
  for (const std::string& id : ids) {
    if (std::any_of(undoing.begin(), undoing.end(), [&](const Undoing& u) { return u.id == id; }))
      continue;
    std::string why;
    std::optional<convert::OpenRun> open = convert::OpenJournalRun(root, id, why);
    if (!open) {
      context.err << "tarvolin-recode: " << Printable(why)
                  << convert::FlagText(" ({list_runs} lists them)\n");
      return 1;
    }
    undoing.emplace_back(id, std::move(*open));
  }
  // Newest first; a page a newer run took on is back only once that run gave
  // it back, so the passes go on while any page comes back.
  std::sort(undoing.begin(), undoing.end(),
            [](const Undoing& a, const Undoing& b) { return a.id > b.id; });
  for (const ChosenRun& run : chosen) {
    const auto open = std::find_if(undoing.begin(), undoing.end(),
                                   [&](const Undoing& u) { return u.id == run.id; });
    if (open != undoing.end()) ReportChosen(run, open->open.run, dry_run, context);
  }
  if (dry_run) {
    bool all_would = true;
    for (const Undoing& run : undoing) all_would = TellDryRun(run, context) && all_would;
    return all_would ? 0 : 1;
  }
  // The journal's other runs, read only, for the pages they changed later.
  std::vector<convert::JournalRun> others;
  std::vector<std::string> other_ids;
  for (const std::string& id : convert::JournalRunIds(root)) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    if (std::optional<convert::JournalRun> run = convert::ReadJournalRun(root, id)) {
      others.push_back(std::move(*run));
      other_ids.push_back(id);
    }
  }
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t r = 0; r < undoing.size(); ++r) {
      if (undoing[r].all_back) continue;
      // Asked anew before each run's pass: the last one changed the pages.
      const auto waiting = Waiting(undoing, others);
      progress = UndoPass(undoing[r], r, waiting, context) || progress;
    }
    if (undoing.size() == 1) break;
  }
  // What still waits for a run undone with it is tried once as it stands,
  // to be reported; what waits for a run left in the journal is named.
  const Waits left_waiting = Waiting(undoing, others);
  Waits for_others;
  for (const auto& [change, first] : left_waiting) {
    if (first >= undoing.size()) for_others.emplace(change, first);
  }
  for (std::size_t r = 0; r < undoing.size(); ++r) {
    if (!undoing[r].all_back) UndoPass(undoing[r], r, for_others, context);
  }
  bool all_back = true;
  for (std::size_t r = 0; r < undoing.size(); ++r) {
    Undoing& run = undoing[r];
    for (const convert::JournalEntry& entry : run.open.run.entries) {
      const auto waits = for_others.find({r, entry.kept});
      if (waits == for_others.end() || entry.step == convert::PageStep::kBack) continue;
      const std::string& later = other_ids[waits->second - undoing.size()];
      TellChanged(context, entry,
                  " by run " + later + ", to be undone first (" + convert::FlagText("{undo} ") +
                      later + ' ' + run.id + ')');
      run.changed.emplace(SIZE_MAX - run.changed.size(), entry);
    }
    for (const auto& [place, entry] : run.changed) {
      if (place > SIZE_MAX - 1000000) continue;  // told above
      const std::string later = LaterRun(root, ids, entry);
      TellChanged(context, entry,
                  later.empty() ? std::string()
                                : " by run " + later + ", to be undone first (" +
                                      convert::FlagText("{undo} ") + later + ' ' + run.id + ')');
    }
    for (const std::string& problem : run.left.problems) {
      context.err << "tarvolin-recode: damaged journal: " << Printable(problem) << '\n';
    }
    for (const std::string& error : run.left.errors) {
      context.err << "tarvolin-recode: " << Printable(error) << '\n';
    }
    TellCounts(context, run.id, run.restored, run.changed.size(), run.failed.size(), run.all_back,
               false);
    all_back = all_back && run.all_back;
  }
  return all_back ? 0 : 1;
}

int ListRuns(const RunContext& context) {
  if (!OpenJournal(context)) return 1;
  const std::vector<std::string> ids = convert::JournalRunIds(context.journal_root);
  std::size_t listed = 0;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    std::optional<convert::JournalRun> run;
    try {
      run = convert::ReadJournalRun(context.journal_root, *id);
    } catch (const std::exception& error) {
      context.err << "tarvolin-recode: " << error.what() << '\n';
      continue;
    }
    if (!run) {
      context.err << "tarvolin-recode: damaged journal: run " << Printable(*id)
                  << ": its manifest is not this run's\n";
      continue;
    }
    const auto folders = static_cast<std::size_t>(std::count_if(
        run->entries.begin(), run->entries.end(), [](const auto& entry) { return entry.folder; }));
    ++listed;
    if (context.json) {
      JsonObject line;
      line["run"] = run->id;
      line["started"] = platform::LocalTimeText(run->started);
      line["pages"] = run->entries.size() - folders;
      line["folders"] = folders;
      line["folder"] = Printable(convert::CommonFolder(*run));
      WriteLine(context.out, line);
      continue;
    }
    context.out << run->id << "  " << platform::LocalTimeText(run->started) << "  "
                << PageCount(run->entries.size() - folders);
    if (folders != 0) context.out << ", " << folders << (folders == 1 ? " folder" : " folders");
    context.out << "  " << Printable(convert::CommonFolder(*run)) << '\n';
  }
  if (context.json) WriteLine(context.out, JsonObject{{"counts", JsonObject{{"runs", listed}}}});
  context.out << std::flush;
  return 0;
}

}  // namespace cli
