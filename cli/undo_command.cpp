#include "cli/undo_command.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>

#include "cli/printable.h"
#include "convert/journal/content_hash.h"
#include "convert/journal/undo_run.h"
#include "convert/run_options.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/journal_files.h"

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
    context.err << "tarvolin-recode: " << Printable(error.what()) << '\n';
  }
  return true;
}

}  // namespace

namespace {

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
  std::vector<const std::vector<convert::JournalEntry>*> all;
  for (const Undoing& run : runs) all.push_back(&run.open.run.entries);
  for (const convert::JournalRun& run : others) all.push_back(&run.entries);
  // Changes linked by their paths belong to one page.
  std::map<std::string, std::vector<Change>> pages;
  std::map<std::string, std::string> page_of;  // a path to the first path of its page
  for (std::size_t r = 0; r < all.size(); ++r) {
    for (const convert::JournalEntry& entry : *all[r]) {
      if (entry.folder || entry.step == convert::PageStep::kBack) continue;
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
              context.out << "restored " << Printable(entry.old_path) << (entry.folder ? "/" : "");
              if (entry.new_path != entry.old_path) {
                context.out << " (was " << Printable(entry.new_path) << (entry.folder ? "/" : "")
                            << ')';
              }
              context.out << '\n';
              break;
            case convert::UndoOutcome::kNotReplaced:
              break;
            case convert::UndoOutcome::kChanged:
              run.changed.emplace(place, entry);
              break;
            case convert::UndoOutcome::kFailed:
              if (!run.failed.insert(entry.kept).second) break;
              context.err << "error " << Printable(entry.new_path) << ": "
                          << Printable(report.error) << '\n'
                          << std::flush;
              break;
          }
        },
        run.left, {}, context.jobs,
        [&](const convert::JournalEntry& entry) {
          return waiting.count({index, entry.kept}) != 0;
        });
  } catch (const platform::FileError& error) {
    run.left.problems.push_back(std::string(error.what()) +
                                (error.reason().empty() ? "" : ": " + error.reason()));
  } catch (const std::exception& error) {
    run.left.problems.push_back(error.what());
  }
  return run.restored > before;
}

}  // namespace

int RunUndo(const std::vector<std::string>& runs, const RunContext& context) {
  if (!OpenJournal(context)) return 1;
  const std::string& root = context.journal_root;
  std::vector<std::string> ids = runs;
  if (ids.empty()) {
    const std::vector<std::string> all = convert::JournalRunIds(root);
    if (all.empty()) {
      context.err << "tarvolin-recode: no run to undo in " << Printable(root) << '\n';
      return 1;
    }
    ids.push_back(all.back());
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
      context.out << "changed " << Printable(entry.new_path) << ": changed since the run by run "
                  << later << ", to be undone first (" << convert::FlagText("{undo} ") << later
                  << ' ' << run.id << "), kept as it is\n";
      run.changed.emplace(SIZE_MAX - run.changed.size(), entry);
    }
    for (const auto& [place, entry] : run.changed) {
      if (place > SIZE_MAX - 1000000) continue;  // told above
      context.out << "changed " << Printable(entry.new_path) << ": changed since the run";
      if (const std::string later = LaterRun(root, ids, entry); !later.empty()) {
        context.out << " by run " << later << ", to be undone first ("
                    << convert::FlagText("{undo} ") << later << ' ' << run.id << ')';
      }
      context.out << ", kept as it is\n";
    }
    for (const std::string& problem : run.left.problems) {
      context.err << "tarvolin-recode: damaged journal: " << Printable(problem) << '\n';
    }
    context.out << "run " << run.id << ": " << run.restored << " restored, " << run.changed.size()
                << " changed since the run, " << run.failed.size() << " failed"
                << (run.all_back ? "" : "; the run stays in the journal") << '\n'
                << std::flush;
    all_back = all_back && run.all_back;
  }
  return all_back ? 0 : 1;
}

int ListRuns(const RunContext& context) {
  if (!OpenJournal(context)) return 1;
  const std::vector<std::string> ids = convert::JournalRunIds(context.journal_root);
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
    context.out << run->id << "  " << platform::LocalTimeText(run->started) << "  "
                << PageCount(run->entries.size() - folders);
    if (folders != 0) context.out << ", " << folders << (folders == 1 ? " folder" : " folders");
    context.out << "  " << Printable(convert::CommonFolder(*run)) << '\n';
  }
  context.out << std::flush;
  return 0;
}

}  // namespace cli
