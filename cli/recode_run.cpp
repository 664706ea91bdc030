/*
 * Runs a whole recode and tells its outcome, as text lines or as JSON objects. RunRecode gathers
 * the files, prepares a plan (with an undo journal if one is kept), converts the pages, then
 * renames folders, then rewrites server files, and a Reporter takes the result of each step. The
 * order matters: folders wait for their pages, and the server files are given the names the pages
 * ended up with. The Reporter's counters are the shared state: they feed the progress line, the
 * closing summary and the exit status, so a result must be counted even when a quiet run prints
 * nothing for it.
 */
#include "cli/recode_run.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/gather_files.h"
#include "cli/json_lines.h"
#include "cli/message_texts.h"
#include "cli/printable.h"
#include "convert/batch_runner.h"
#include "convert/folder_moves.h"
#include "convert/run_options.h"
#include "convert/run_setup.h"
#include "convert/server_step.h"
#include "platform/paths.h"
#include "textlib/encodings.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold for bytes above 127.
std::string LowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The progress line on a terminal: shown once a run has lasted a second,
// redrawn at most ten times a second, wiped before any other line.
class Progress {
 public:
  // The clock starts here, when the Reporter is built, so time spent gathering files and preparing
  // the plan does not count towards the first second.
  Progress(std::ostream& err, bool enabled, std::size_t total)
      : err_(err), enabled_(enabled), total_(total), start_(Clock::now()) {}

  // Both limits must have passed before a draw. With calls at 0.5, 1.02, 1.05 and 1.13 seconds,
  // the line is drawn at 1.02 and again at 1.13: the first call is too early, and the third comes
  // only 0.03 seconds after a draw.
  void Update(std::size_t done) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - drawn_ < std::chrono::milliseconds(100)) {
      return;
    }
    // The carriage return goes back to the start of the line and the escape sequence clears what
    // is left of it, so the text is redrawn in place. With no newline to end it, the line needs
    // the flush to appear at once.
    err_ << "\rtarvolin-recode: " << done << " of " << total_ << " files\033[K" << std::flush;
    drawn_ = now;
    shown_ = true;
  }

  // Does nothing unless a line is showing, so output that never had a progress line gets no escape
  // codes.
  void Wipe() {
    if (!shown_) return;
    err_ << "\r\033[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& err_;
  const bool enabled_;
  const std::size_t total_;
  const Clock::time_point start_;
  Clock::time_point drawn_{};
  bool shown_ = false;
};

// Keeps options and context by reference, so both must outlive it. Its methods take no lock and
// change plain counters, so calls must not overlap.
class Reporter {
 public:
  Reporter(const Options& options, const RunContext& context, std::size_t total,
           std::size_t unreadable, std::size_t links_out)
      : options_(options),
        context_(context),
        progress_(context.err, context.progress, total),
        unreadable_(unreadable),
        links_out_(links_out) {}

  // Counts one file and prints its line. Failure is tested before the outcome, so a failed report
  // is never counted under whatever outcome its result holds. A file reaches exactly one of the
  // counters that Done() adds up.
  void Report(const std::string& path, const convert::FileReport& report) {
    progress_.Wipe();
    const convert::RecodeResult& result = report.result;
    if (context_.json) {
      // Does its own counting by outcome, but leaves the repaired runs and the progress update to
      // the end of this method, which both output forms share.
      ReportJson(path, report);
    } else if (report.failed || result.reason == convert::SkipReason::kNoSuchFile) {
      // A name that leads nowhere is an error, not a page passed over.
      ++failed_;
      context_.err << "error " << Printable(path) << ": "
                   << (report.failed ? ErrorText(report, path) : SkipText(result, WrittenIn()))
                   << '\n'
                   << std::flush;
    } else if (result.outcome == convert::Outcome::kSkipped) {
      ++skipped_;
      // Tallied for the hint that closes the text summary. The JSON form has no such hint and
      // keeps no tally.
      ++skips_by_reason_[result.reason];
      context_.out << "skipped " << Printable(path);
      // A skipped page with a saved path was still written, though its text was not converted; one
      // without was only passed over, and gets the shorter line.
      if (result.saved_path.empty()) {
        context_.out << ": " << SkipLineText(result, WrittenIn()) << '\n';
      } else {
        if (result.saved_path != path) context_.out << " -> " << Printable(result.saved_path);
        context_.out << ": " << SkipText(result, WrittenIn())
                     << ", not converted: only its name and links follow\n";
      }
    } else if (result.outcome == convert::Outcome::kAlreadyRight) {
      // The target is tested first, so a run without one counts the page as unchanged whatever it
      // declares.
      const bool declared = options_.target && result.declared == options_.target;
      // The conditional yields the counter itself, not a copy, so the increment lands on the
      // chosen member. The same form is used for the other counters below.
      ++(declared ? already_ : unchanged_);
      const bool name_kept = CountNameKept(result);
      if (!options_.quiet || name_kept) {
        context_.out << (declared ? "already " + TargetName() : std::string("unchanged")) << ' '
                     << Printable(path);
        if (name_kept) {
          context_.out << " (name kept: " << NameKeptText(result.name_kept, result.wanted_path)
                       << ')';
        }
        context_.out << '\n';
      }
    } else {
      const bool converted = result.outcome == convert::Outcome::kConverted;
      ++(converted ? converted_ : saved_);
      // A name left as it was is told even to a quiet run, and counted
      // whether quiet or not.
      const bool name_kept = CountNameKept(result);
      if (!options_.quiet || name_kept) {
        context_.out << (converted ? "converted " : "saved ") << Printable(path);
        if (result.saved_path != path) context_.out << " -> " << Printable(result.saved_path);
        context_.out << NotesText(result) << '\n';
      }
    }
    repaired_ += result.repaired;
    // Comes after the counting, so that Done() already includes this file.
    progress_.Update(Done());
  }

  // The same as one JSON object.
  void ReportJson(const std::string& path, const convert::FileReport& report) {
    const convert::RecodeResult& result = report.result;
    // At most one of error, skipped, left and converted is true, since each of the last three
    // requires no error and a different outcome. When none is true the page was saved, which the
    // conditional chains below rely on as their last case.
    const bool error = report.failed || result.reason == convert::SkipReason::kNoSuchFile;
    const bool skipped = !error && result.outcome == convert::Outcome::kSkipped;
    const bool left = !error && result.outcome == convert::Outcome::kAlreadyRight;
    const bool converted = !error && result.outcome == convert::Outcome::kConverted;
    const bool declared = left && options_.target && result.declared == options_.target;
    ++(error     ? failed_
       : skipped ? skipped_
       : left    ? (declared ? already_ : unchanged_)
                 : (converted ? converted_ : saved_));
    const bool name_kept = !error && CountNameKept(result);
    // A quiet run still prints errors, skipped pages and kept names. The return comes after the
    // counters have moved, so the summary is the same with or without quiet.
    if (options_.quiet && !error && !skipped && !name_kept) return;
    JsonObject line = PageObject(path, error       ? "error"
                                       : skipped   ? "skipped"
                                       : declared  ? "already"
                                       : left      ? "unchanged"
                                       : converted ? "converted"
                                                   : "saved");
    // An error line leaves these three keys out altogether, rather than giving them as null.
    if (!error) {
      line["declared"] = EncodingValue(result.declared);
      line["reads-as"] = EncodingValue(result.read_in);
      line["served-as"] = EncodingValue(result.served_as);
    }
    line["target"] = EncodingValue(options_.target);
    if (error) {
      line["reason"] = report.failed ? ErrorText(report, path) : SkipText(result, WrittenIn());
    } else if (skipped) {
      line["reason"] = SkipText(result, WrittenIn());
    } else if (name_kept) {
      line["reason"] = "name kept: " + NameKeptText(result.name_kept, result.wanted_path);
    }
    // An empty saved path means no new name is known, and one equal to the old path means no move;
    // both give null.
    const bool moved = !result.saved_path.empty() && result.saved_path != path;
    line["new-path"] = moved ? JsonObject(Printable(result.saved_path)) : JsonObject(nullptr);
    line["references"] = result.references;
    if (options_.repair) line["repaired"] = result.repaired;
    WriteLine(context_.out, line);
  }

  // A folder the run renamed, would rename, or left with its name.
  void ReportFolder(const convert::PlannedName& folder, const convert::FolderMove& move) {
    // Failure is tested before a kept name, so a folder with both is told as an error and counted
    // only as failed.
    progress_.Wipe();
    if (context_.json) {
      ReportFolderJson(folder, move);
    } else if (move.failed) {
      ++folders_failed_;
      context_.err << "error " << Printable(folder.listed) << "/: cannot rename to "
                   << Printable(NewSpelling(folder)) << "/: " << Printable(move.error) << '\n'
                   << std::flush;
    } else if (folder.kept != convert::NameKept::kNo) {
      ++names_kept_;
      context_.out << "kept " << Printable(folder.listed) << "/: "
                   << NameKeptText(folder.kept, platform::FolderPart(folder.listed) +
                                                    platform::NamePart(folder.wanted))
                   << '\n';
    } else {
      ++folders_renamed_;
      if (!options_.quiet) {
        context_.out << "renamed " << Printable(folder.listed) << "/ -> "
                     << Printable(NewSpelling(folder)) << "/\n";
      }
    }
  }

  // A folder as one JSON object.
  void ReportFolderJson(const convert::PlannedName& folder, const convert::FolderMove& move) {
    // The slash marks the path as a folder's, since folder and page objects are built by the same
    // PageObject.
    const std::string listed = folder.listed + "/";
    const bool kept = !move.failed && folder.kept != convert::NameKept::kNo;
    ++(move.failed ? folders_failed_ : kept ? names_kept_ : folders_renamed_);
    if (options_.quiet && !move.failed && !kept) return;
    JsonObject line = PageObject(listed, move.failed ? "error" : kept ? "kept" : "renamed");
    line["target"] = EncodingValue(options_.target);
    if (move.failed) {
      line["reason"] =
          "cannot rename to " + Printable(NewSpelling(folder)) + "/: " + Printable(move.error);
    } else if (kept) {
      line["reason"] = NameKeptText(
          folder.kept, platform::FolderPart(folder.listed) + platform::NamePart(folder.wanted));
    }
    // A failed rename still gives the name that was tried, so a reader must look at the action
    // before taking this as the folder's present path. Only a kept name gives null.
    line["new-path"] =
        kept ? JsonObject(nullptr) : JsonObject(Printable(NewSpelling(folder)) + "/");
    WriteLine(context_.out, line);
  }

  // A server file the run made name the target.
  void ReportServer(const convert::ServerChange& change) {
    progress_.Wipe();
    if (context_.json) {
      ReportServerJson(change);
      return;
    }
    // The error text alone decides: an empty one means the change succeeded, and there is no
    // separate flag.
    if (!change.error.empty()) {
      ++server_failed_;
      context_.err << "error " << Printable(change.file) << ": " << Printable(change.error)
                   << "; the pages it serves read as their old encoding\n"
                   << std::flush;
      return;
    }
    ++server_files_;
    if (options_.quiet) return;
    context_.out << "server " << Printable(change.file) << ": ";
    if (!change.lines.empty()) {
      context_.out << (change.lines.size() == 1 ? "line " : "lines ");
      for (std::size_t i = 0; i < change.lines.size(); ++i) {
        context_.out << (i == 0 ? "" : ", ") << change.lines[i];
      }
      context_.out << " rewritten";
      // The comma is written only when the part about overridden pages follows, so neither part
      // leaves a stray separator.
      if (change.overridden != 0) context_.out << ", ";
    }
    if (change.overridden != 0) {
      context_.out << (change.created ? "created to override " : "overrides ") << "the charset of "
                   << Count(change.overridden, "page");
    }
    context_.out << " (" << TargetName() << ")\n";
  }

  // The same as one JSON object: action "server", or "error".
  void ReportServerJson(const convert::ServerChange& change) {
    const bool failed = !change.error.empty();
    ++(failed ? server_failed_ : server_files_);
    if (options_.quiet && !failed) return;
    JsonObject line = PageObject(change.file, failed ? "error" : "server");
    line["target"] = EncodingValue(options_.target);
    if (failed) {
      line["reason"] = Printable(change.error) + "; the pages it serves read as their old encoding";
    }
    // These three keys are written for a failed change too, with whatever the change holds.
    line["lines"] = change.lines;
    line["overridden"] = change.overridden;
    line["created"] = change.created;
    WriteLine(context_.out, line);
  }

  // Where most skipped pages share a reason an option takes, the option.
  std::string CommonestSkipHint() const {
    // On a tie max_element keeps the first entry, which in this map is the reason with the lowest
    // enum value. An empty map gives end(), which must be tested before it is read.
    const auto commonest =
        std::max_element(skips_by_reason_.begin(), skips_by_reason_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // Links left alone compete as a reason of their own, one that has no hint. With 7 pages
    // skipped for the commonest reason, 4 links let the hint through, while 7 or more suppress it.
    if (commonest == skips_by_reason_.end() || commonest->second <= links_out_) return {};
    return SkipHintText(commonest->first, commonest->second);
  }

  // total is the number of files handed to the conversion, without the links left alone. They are
  // added to both the file count and the skipped count, so 10 files and 2 links give 12 files, at
  // least 2 of them skipped.
  void Summarise(std::size_t total, bool interrupted) {
    progress_.Wipe();
    // The JSON counts are written even in a quiet run; the text summary is not.
    if (context_.json) {
      JsonObject counts;
      counts["files"] = total + links_out_;
      counts["converted"] = converted_;
      counts["already"] = already_;
      counts["unchanged"] = unchanged_;
      counts["saved"] = saved_;
      counts["skipped"] = skipped_ + links_out_;
      counts["failed"] = failed_;
      counts["unreadable"] = unreadable_;
      counts["folders-renamed"] = folders_renamed_;
      counts["folders-failed"] = folders_failed_;
      counts["names-kept"] = names_kept_;
      // The key is present only when repair was asked for, so its absence differs from a count of
      // zero.
      if (options_.repair) counts["repaired"] = repaired_;
      counts["server-files"] = server_files_;
      counts["server-failed"] = server_failed_;
      counts["interrupted"] = interrupted;
      counts["dry-run"] = options_.dry_run;
      WriteLine(context_.out, JsonObject{{"counts", counts}});
      return;
    }
    if (options_.quiet) return;
    // A link left alone is a file the walk found and skipped.
    context_.out << Count(total + links_out_, "file") << ": " << converted_ << " converted, ";
    // Shown when there are any, so that runs which write every page read as before.
    if (already_ != 0) context_.out << already_ << " already " << TargetName() << ", ";
    if (unchanged_ != 0) context_.out << unchanged_ << " unchanged, ";
    context_.out << saved_ << " saved, " << skipped_ + links_out_ << " skipped, " << failed_
                 << " failed";
    if (unreadable_ != 0) context_.out << ", " << unreadable_ << " unreadable";
    if (folders_renamed_ != 0)
      context_.out << ", " << Count(folders_renamed_, "folder") << " renamed";
    if (folders_failed_ != 0) context_.out << ", " << Count(folders_failed_, "folder") << " failed";
    if (names_kept_ != 0) context_.out << ", " << Count(names_kept_, "name") << " kept";
    if (options_.repair) context_.out << ", " << Count(repaired_, "run") << " repaired";
    if (server_files_ != 0)
      context_.out << ", " << Count(server_files_, "server file") << " written";
    if (server_failed_ != 0) {
      context_.out << ", " << Count(server_failed_, "server file") << " failed";
    }
    // Links are left out on both sides here, as Done() does not count them and total does not
    // include them.
    if (interrupted) context_.out << "; interrupted after " << Done() << " of " << total;
    if (options_.dry_run) context_.out << " (dry run: nothing written)";
    context_.out << CommonestSkipHint() << '\n';
  }

  // Decides between exit status 0 and 1. Skipped pages, links left alone and kept names count
  // against the run just as failures do, while pages already right or merely saved do not.
  bool AllWell() const {
    return skipped_ == 0 && links_out_ == 0 && failed_ == 0 && unreadable_ == 0 &&
           folders_failed_ == 0 && names_kept_ == 0 && server_failed_ == 0;
  }

 private:
  // True, counted, when the file's name is not UTF-8 and stays so.
  bool CountNameKept(const convert::RecodeResult& result) {
    const bool kept = result.name_kept != convert::NameKept::kNo;
    names_kept_ += kept ? 1 : 0;
    return kept;
  }

  // The new name in the spelling the folder was given in.
  static std::string NewSpelling(const convert::PlannedName& folder) {
    // Takes the folder part from the path as listed and only the last name from the new path, so a
    // change to a parent folder's name does not show in this line.
    return platform::FolderPart(folder.listed) + platform::NamePart(folder.to);
  }
  // Each reported file adds to exactly one of these six counters. Folders, server files and links
  // stay out, so the sum can be set against the number of files.
  std::size_t Done() const {
    return converted_ + already_ + unchanged_ + saved_ + skipped_ + failed_;
  }
  // Without a target pages keep their encoding: a page kept in its own
  // encoding is never skipped for a character it cannot hold (a run that
  // cannot be written is left as it was).
  convert::Charset WrittenIn() const { return options_.target.value_or(convert::Charset::kUtf8); }
  // Falls back to the name of UTF-8 when the run has no target, because WrittenIn() does.
  std::string TargetName() const { return LowerName(textlib::EncodingOf(WrittenIn()).name); }

  const Options& options_;
  const RunContext& context_;
  Progress progress_;
  std::size_t converted_ = 0;
  std::size_t already_ = 0;  // declaring the target and left as they were
  // Declaring nothing (or, letters only, UTF-8; or kept in their encoding
  // with nothing to repair) and left as they were.
  std::size_t unchanged_ = 0;
  std::size_t saved_ = 0;          // written back with nothing to convert
  std::size_t server_files_ = 0;   // .htaccess files made to name the target
  std::size_t server_failed_ = 0;  // and those that could not be
  std::size_t skipped_ = 0;
  std::map<convert::SkipReason, std::size_t> skips_by_reason_;
  std::size_t failed_ = 0;
  std::size_t repaired_ = 0;      // runs of text decoded twice
  const std::size_t unreadable_;  // folders and entries the walk could not read
  const std::size_t links_out_;   // links the walk left alone: they lead out of the folder
  std::size_t folders_renamed_ = 0;
  std::size_t folders_failed_ = 0;
  std::size_t names_kept_ = 0;  // not UTF-8, left as they were: unsure or clashing
};

}  // namespace

// The returned function holds context by reference and must not be called once context is gone. It
// writes plain text to the error stream even when the run reports in JSON.
convert::SettleNote SettledNote(const RunContext& context) {
  return [&context](const std::string& id, const convert::JournalEntry& entry,
                    const convert::UndoReport& report) {
    // Two outcomes are told as a rollback: the file was restored, or it had not been replaced. Any
    // other is told as a failure, with the error text or, if that is empty, a fixed explanation.
    const bool back = report.outcome == convert::UndoOutcome::kRestored ||
                      report.outcome == convert::UndoOutcome::kNotReplaced;
    context.err << (back ? "rolled back " : "cannot roll back ") << Printable(entry.old_path)
                << ": run " << id << " was stopped while writing it";
    if (!back) {
      context.err << "; "
                  << (report.error.empty() ? "it holds neither its old nor its new text"
                                           : Printable(report.error));
    }
    context.err << '\n' << std::flush;
  };
}

// Runs before a Reporter exists, so nothing is counted here: RunRecode passes the sizes of the
// unreadable and link lists to the Reporter instead. In JSON form unreadable entries go to the
// ordinary output, but the notes on folders without pages stay on the error stream.
void ReportWalk(const GatheredFiles& gathered, const RunContext& context) {
  for (const auto& [folder, subfolders] : gathered.pageless) {
    context.err << NoPagesLine(folder, subfolders);
  }
  for (const platform::Unreadable& entry : gathered.unreadable) {
    if (context.json) {
      WriteLine(context.out, UnreadableObject(entry));
    } else {
      context.err << UnreadableLine(entry);
    }
  }
  for (const std::string& link : gathered.links_out) {
    if (context.json) {
      JsonObject line = PageObject(link, "skipped");
      line["reason"] = "link to a file outside the folder";
      WriteLine(context.out, line);
    } else {
      context.out << LinkOutLine(link);
    }
  }
}

// Returns 0 when all went well, 1 when something was skipped, kept or failed or the plan could not
// be prepared, and 130 when the run was stopped.
int RunRecode(const Options& options, const RunContext& context) {
  const GatheredFiles gathered = GatherFiles(options.paths, options.extensions, options.recursive);
  const convert::PathList& files = gathered.files;
  ReportWalk(gathered, context);
  std::unique_ptr<convert::RunPlan> plan;
  try {
    // The path strings are passed as a function, so the list is built only if and when PrepareRun
    // calls for it. SettledNote goes along to tell of files an earlier, stopped run left half
    // done.
    plan = convert::PrepareRun(
        files.size(), [&] { return files.Strings(); }, options, !context.journal_root.empty(),
        SettledNote(context), gathered.folders);
  } catch (const std::exception& error) {
    // No page of this run has been converted yet, so returning here leaves no partial conversion
    // to summarise.
    context.err << "tarvolin-recode: cannot keep the undo journal: " << error.what()
                << convert::FlagText(" ({no_journal} runs without one)\n");
    return 1;
  }
  // Set before the plan is passed to RecodeFiles, from the same condition that guards the server
  // step below; the two must stay in agreement.
  plan->brings_server_in_line = options.target.has_value();
  Reporter reporter(options, context, files.size(), gathered.unreadable.size(),
                    gathered.links_out.size());
  std::vector<std::string> in_target;  // the pages now in the target, under their new names
  // A null pointer means the run cannot be interrupted. The page and folder steps both poll this
  // function.
  const auto interrupted = [&] {
    return context.interrupted != nullptr && context.interrupted->load();
  };
  const auto path = [&](std::size_t i) { return files[i]; };
  // Returns how many files were reported; fewer than were given means the run was stopped. The
  // callback changes the Reporter and in_target without a lock, so it relies on being called for
  // one file at a time.
  const std::size_t reported = convert::RecodeFiles(
      files.size(), path, options, context.jobs, interrupted,
      [&](std::size_t i, const convert::FileReport& report) {
        reporter.Report(path(i), report);
        // Skipped pages stay out even if they were saved under a new name, since their text was
        // not converted. An empty saved path means the page is still where it was.
        if (!report.failed && report.result.outcome != convert::Outcome::kSkipped) {
          in_target.push_back(report.result.saved_path.empty() ? path(i)
                                                               : report.result.saved_path);
        }
      },
      plan->journal ? &*plan->journal : nullptr, plan.get());
  bool stopped = reported < files.size();
  // Folders move once every page in them is done: their pages' links were
  // written for the new names.
  if (plan->names && !stopped) {
    // MoveFolders returns false when it was interrupted, which marks the whole run as stopped even
    // though all its pages were done.
    stopped = !convert::MoveFolders(
        *plan->names, options.dry_run, plan->journal ? &*plan->journal : nullptr, interrupted,
        [&](const convert::PlannedName& folder, const convert::FolderMove& move) {
          reporter.ReportFolder(folder, move);
        });
  }
  // Pages converted so far, even by a stopped run, would read as garbage
  // while their server still named the old encoding.
  if (options.target) {
    for (const convert::ServerChange& change :
         convert::BringServerInLine(in_target, *options.target, *plan->server,
                                    plan->journal ? &*plan->journal : nullptr, options.dry_run)) {
      reporter.ReportServer(change);
    }
  }
  reporter.Summarise(files.size(), stopped);
  context.out << std::flush;
  // Tested before AllWell(), so a stopped run returns 130 even if some pages also failed. By shell
  // convention 130 is 128 plus 2, the number of the interrupt signal.
  if (stopped) return 130;
  return reporter.AllWell() ? 0 : 1;
}

}  // namespace cli
