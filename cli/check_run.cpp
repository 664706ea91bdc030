/*
 * Checks the pages a walk of the given paths finds, prints what it found, and turns the tallies
 * into the exit status. RunCheck gathers the files, on a thread beside the checking when there is
 * more than one job, and the pool hands their indexes to workers. A worker calls CheckPage, which
 * loads a page and formats its lines into a PageCheck without printing them. The results go to one
 * callback that counts and prints, holding lines back until the walk's own report is out. The
 * walk's results may be read only once its done flag is seen or its thread is joined.
 */
#include "cli/check_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/gather_files.h"
#include "cli/json_lines.h"
#include "cli/message_texts.h"
#include "cli/printable.h"
#include "convert/batch.h"
#include "convert/page/page_encoding.h"
#include "convert/page/page_text.h"
#include "convert/server/site_server.h"
#include "platform/in_order_pool.h"

namespace cli {
namespace {

// The size of the tally array, which is indexed by the verdict's own number. The assertion ties it
// to kUnknown being number 4, so a verdict inserted before kUnknown stops the build instead of
// indexing past the array.
constexpr std::size_t kVerdicts = 5;
static_assert(static_cast<std::size_t>(convert::Verdict::kUnknown) + 1 == kVerdicts);

// "2 runs, UTF-8 read as windows-1251", each way of damage named once.
std::string DoubleDecodedDetail(const std::vector<textlib::DamagedRun>& runs) {
  // Callers pass at least one run; an empty list would read "0 runs".
  std::string detail = std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs");
  std::vector<std::string> ways;
  for (const textlib::DamagedRun& run : runs) {
    std::string way = std::string(run.how.written == "utf-8" ? "UTF-8" : run.how.written) +
                      " read as " + std::string(run.how.read);
    // A linear search keeps the ways in the order they first appear. Three runs, two of UTF-8 read
    // as windows-1251 and one as windows-1252, give "3 runs, UTF-8 read as windows-1251; UTF-8
    // read as windows-1252".
    bool known = false;
    for (const std::string& seen : ways) known = known || seen == way;
    if (!known) ways.push_back(std::move(way));
  }
  for (std::size_t i = 0; i < ways.size(); ++i) detail += (i == 0 ? ", " : "; ") + ways[i];
  return detail;
}

// What checking one page found, and the lines that tell it.
struct PageCheck {
  enum class Kind { kVerdict, kSkipped, kFailed };
  // The defaults describe a checked page, so CheckPage sets the kind only on the paths that leave
  // early.
  Kind kind = Kind::kVerdict;
  convert::Verdict verdict = convert::Verdict::kUnknown;
  bool double_decoded = false;
  // At most one of the two texts is filled for a page, each line ending in its own line break
  // where CheckPage builds it as plain text.
  std::string out;  // for the output
  std::string err;  // for the error output
};

// The JSON line of a page that could not be checked.
std::string LeftObject(const std::string& path, bool error, const std::string& text) {
  JsonObject line = PageObject(path, error ? "error" : "skipped");
  line["reason"] = text;
  return JsonText(line);
}

// The JSON line of a checked page, mojibake the runs of text decoded twice.
std::string VerdictObject(const std::string& path, convert::Verdict verdict,
                          const convert::PageEncoding& page,
                          const std::optional<convert::ServedDeclaration>& served,
                          const std::vector<textlib::DamagedRun>& runs) {
  JsonObject line = PageObject(path, VerdictWord(verdict));
  line["declared"] = EncodingValue(page.declared);
  // Null here means the server declares nothing for the page, apart from what the page says of
  // itself.
  line["served-as"] = served ? EncodingValue(served->names) : JsonObject(nullptr);
  // "ascii" too; null where the content tells nothing sure.
  line["reads-as"] = page.found.reading == textlib::Reading::kUnknown
                         ? JsonObject(nullptr)
                         : JsonObject(std::string(textlib::ReadingName(page.found.reading)));
  line["mojibake"] = runs.empty() ? JsonObject(nullptr) : JsonObject(DoubleDecodedDetail(runs));
  return JsonText(line);
}

// Returns finished text instead of writing it, because several workers run this at once and their
// output must not mix. The document is the worker's own and is overwritten by the load; the server
// object is shared.
PageCheck CheckPage(const Options& options, bool json, const std::string& path,
                    convert::Document& doc, const convert::SiteServer& server) {
  PageCheck check;
  try {
    if (const convert::SkipReason reason = convert::LoadPage(
            path, doc, nullptr, false, convert::LineBreaks::kCrLf, nullptr, &server);
        reason != convert::SkipReason::kNone) {
      convert::RecodeResult skip;
      skip.reason = reason;
      const std::string text = SkipText(skip, convert::Charset::kUtf8);
      // A missing file counts as a failure and, as plain text, goes to the error output. The other
      // reasons count as skipped and go to the normal output, even under quiet.
      const bool error = reason == convert::SkipReason::kNoSuchFile;
      check.kind = error ? PageCheck::Kind::kFailed : PageCheck::Kind::kSkipped;
      if (json) {
        check.out = LeftObject(path, error, text);
      } else if (error) {
        check.err = "error " + Printable(path) + ": " + text + '\n';
      } else {
        check.out = "skipped " + Printable(path) + ": " + text + '\n';
      }
      return check;
    }
  } catch (const std::exception& error) {
    // An exception from loading becomes this page's result, so one bad file does not end the run
    // for the rest.
    check.kind = PageCheck::Kind::kFailed;
    convert::FileReport report;
    convert::NoteFailure(error, report);
    const std::string text = ErrorText(report, path);
    (json ? check.out : check.err) =
        json ? LeftObject(path, true, text) : "error " + Printable(path) + ": " + text + '\n';
    return check;
  }
  const std::optional<convert::ServedDeclaration> served = server.ServedFor(path, doc.Text());
  // What the server declares is weighed together with the page's own declaration, so it has to be
  // looked up first.
  const convert::PageEncoding page =
      convert::EncodingOfPage(doc, served ? served->names : std::nullopt);
  check.verdict = convert::VerdictOf(page);
  const bool bad = check.verdict == convert::Verdict::kMismatch ||
                   check.verdict == convert::Verdict::kUndeclared;
  if (json) {
    std::vector<textlib::DamagedRun> runs;
    // Text decoded twice can be looked for only when it is known which charset the page is read
    // as. Without one the list stays empty and mojibake is null.
    if (const std::optional<convert::Charset> read_as = convert::SourceOf(page).from) {
      runs = convert::DoubleDecodedRuns(doc.Text(), *read_as);
    }
    check.double_decoded = !runs.empty();
    // The search runs before this test because JSON has one line for the page: under quiet, a page
    // with a good verdict but damaged text must still be told.
    if (!options.quiet || bad || check.double_decoded) {
      check.out = VerdictObject(path, check.verdict, page, served, runs);
    }
    return check;
  }
  // In plain text the verdict and the mojibake are separate lines, so under quiet a page with a
  // good verdict and damaged text prints just the second.
  if (!options.quiet || bad) {
    check.out =
        std::string(VerdictWord(check.verdict)) + ' ' + Printable(path) +
        VerdictDetail(check.verdict, page, served ? Printable(convert::ServedText(*served)) : "") +
        '\n';
  }
  if (const std::optional<convert::Charset> read_as = convert::SourceOf(page).from) {
    const std::vector<textlib::DamagedRun> runs = convert::DoubleDecodedRuns(doc.Text(), *read_as);
    if (!runs.empty()) {
      check.double_decoded = true;
      check.out += "mojibake " + Printable(path) + ": " + DoubleDecodedDetail(runs) + '\n';
    }
  }
  return check;
}

}  // namespace

int RunCheck(const Options& options, const RunContext& context) {
  // A job count of zero or less becomes one, which also gives the single worker a document below.
  const int jobs = std::max(context.jobs, 1);
  // With workers to spare the walk goes on beside the checking, each file
  // checked as soon as it is found; what the walk reports still comes first,
  // so the pages' lines wait for its end.
  const bool streamed = jobs > 1;
  std::mutex found_mutex;
  std::deque<std::string> found;  // the files found so far, when streamed
  platform::ItemFeed feed;
  GatheredFiles gathered;
  // An exception leaving a thread's function would end the process, so the walk parks it here for
  // the calling thread to rethrow.
  std::exception_ptr walk_failure;
  std::atomic<bool> walked{false};
  // Told to the workers a batch at a time: told one by one, the waking
  // workers would crowd out the walk.
  constexpr std::size_t kBatch = 64;
  // Touched by the walk alone, so it needs no lock. For 150 files the feed is told 64, 64 and
  // finally 22.
  std::size_t unannounced = 0;
  const auto walk = [&] {
    try {
      gathered = GatherFiles(
          options.paths, options.extensions, options.recursive,
          streamed ? std::function<void(const std::string&)>([&](const std::string& path) {
            {
              // The path is stored before the feed hears of it, so a worker given index i finds an
              // entry there.
              std::lock_guard lock(found_mutex);
              found.push_back(path);
            }
            if (++unannounced == kBatch) {
              feed.Add(unannounced);
              unannounced = 0;
            }
          })
                   : nullptr);
    } catch (...) {
      walk_failure = std::current_exception();
    }
    // The release store comes after the last write to the gathered files and the failure; a thread
    // that loads true with acquire therefore sees both complete. The feed is finished on the
    // failure path as well, so the pool learns that no more items will come.
    walked.store(true, std::memory_order_release);
    feed.Add(unannounced);
    feed.Finish();
  };
  // Declared after everything the walk uses. If an exception leaves this function, the thread is
  // joined by its destructor before those objects are destroyed.
  std::jthread walker;
  if (streamed) {
    walker = std::jthread(walk);
  } else {
    walk();
  }
  // Returns a copy, since the deque may grow under another thread as soon as the lock is released.
  // Without streaming the walk has already ended and no lock is needed.
  const auto path_of = [&](std::size_t i) {
    if (!streamed) return gathered.files[i];
    std::lock_guard lock(found_mutex);
    return found[i];
  };
  std::array<std::size_t, kVerdicts> counts{};
  std::size_t double_decoded = 0;  // pages holding text decoded twice
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::vector<PageCheck> held;  // lines told before the walk's end
  bool reported = false;
  const auto emit = [&](const PageCheck& check) {
    context.err << check.err;
    context.out << check.out;
  };
  // Runs once: the flag is set first, then a failed walk is rethrown before anything is printed.
  // Lines held so far follow the report in the order they were taken.
  const auto report_walk = [&] {
    reported = true;
    if (walk_failure) std::rethrow_exception(walk_failure);
    ReportWalk(gathered, context);
    for (const PageCheck& check : held) emit(check);
    held.clear();
  };
  // Each worker reads its pages into a document of its own, kept from page to page.
  std::vector<convert::Document> docs(static_cast<std::size_t>(jobs));
  const convert::SiteServer server;  // shared: it reads each .htaccess once
  const std::function<PageCheck(std::size_t, int)> work = [&](std::size_t i, int worker) {
    return CheckPage(options, context.json, path_of(i), docs[static_cast<std::size_t>(worker)],
                     server);
  };
  // The tallies and the held lines have no lock, so this must be called for one result at a time.
  const std::function<void(std::size_t, PageCheck &&)> take = [&](std::size_t, PageCheck&& check) {
    switch (check.kind) {
      case PageCheck::Kind::kFailed:
        ++failed;
        break;
      case PageCheck::Kind::kSkipped:
        ++skipped;
        break;
      case PageCheck::Kind::kVerdict:
        ++counts[static_cast<std::size_t>(check.verdict)];
        break;
    }
    if (check.double_decoded) ++double_decoded;
    // Tested at each result, so lines begin to flow with the first page taken after the walk ends.
    // Without streaming that is the very first page.
    if (!reported && walked.load(std::memory_order_acquire)) report_walk();
    if (reported) {
      emit(check);
    } else if (!check.out.empty() || !check.err.empty()) {
      held.push_back(std::move(check));
    }
  };
  const std::function<bool()> stop = [&] {
    return context.interrupted != nullptr && context.interrupted->load();
  };
  std::size_t done = 0;
  if (streamed) {
    done = platform::RunInOrder<PageCheck>(feed, jobs, work, take, stop);
    // An interrupt can stop the pool while the walk is still going. The gathered files are read
    // below, so the walk has to end first.
    walker.join();
  } else {
    // With one job a failed walk is thrown before a page is checked.
    if (walk_failure) std::rethrow_exception(walk_failure);
    done = platform::RunInOrder<PageCheck>(gathered.files.size(), jobs, work, take, stop);
  }
  // Reached with the report still due when no page was taken, or when the last one was taken
  // before the walk ended.
  if (!reported) report_walk();
  const convert::PathList& files = gathered.files;
  // Judged by pages left undone, not by the flag: an interrupt that arrives after the last page
  // changes nothing.
  const bool interrupted = done < files.size();
  if (context.json) {
    JsonObject tally;
    // The links counted apart from the file list are added to both the total and the skipped, so
    // in a finished run verdicts, skipped and failed add up to files. The unreadable places stand
    // outside that sum.
    tally["files"] = files.size() + gathered.links_out.size();
    for (std::size_t i = 0; i < counts.size(); ++i) {
      tally[std::string(VerdictWord(static_cast<convert::Verdict>(i)))] = counts[i];
    }
    tally["skipped"] = skipped + gathered.links_out.size();
    tally["failed"] = failed;
    tally["mojibake"] = double_decoded;
    tally["unreadable"] = gathered.unreadable.size();
    tally["interrupted"] = interrupted;
    WriteLine(context.out, JsonObject{{"counts", tally}});
  } else if (!options.quiet) {
    const std::size_t found = files.size() + gathered.links_out.size();
    context.out << found << (found == 1 ? " file: " : " files: ");
    for (std::size_t i = 0; i < counts.size(); ++i) {
      context.out << counts[i] << ' ' << VerdictWord(static_cast<convert::Verdict>(i)) << ", ";
    }
    context.out << skipped + gathered.links_out.size() << " skipped, " << failed << " failed";
    if (double_decoded > 0) context.out << ", " << double_decoded << " with mojibake";
    if (!gathered.unreadable.empty()) {
      context.out << ", " << gathered.unreadable.size() << " unreadable";
    }
    if (interrupted) context.out << "; interrupted after " << done << " of " << files.size();
    context.out << '\n';
  }
  context.out << std::flush;
  // An interrupted run gives 130 even if bad pages were already found.
  if (interrupted) return 130;
  // Skipped pages, mojibake and links left out also give 1. The verdicts not named here, kUnknown
  // among them, do not.
  const bool all_well =
      double_decoded == 0 && counts[static_cast<std::size_t>(convert::Verdict::kMismatch)] == 0 &&
      counts[static_cast<std::size_t>(convert::Verdict::kUndeclared)] == 0 && skipped == 0 &&
      failed == 0 && gathered.unreadable.empty() && gathered.links_out.empty();
  return all_well ? 0 : 1;
}

}  // namespace cli
