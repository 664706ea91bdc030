#include "cli/check_run.h"

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/gather_files.h"
#include "cli/message_texts.h"
#include "cli/printable.h"
#include "convert/batch.h"
#include "convert/page/page_encoding.h"
#include "convert/page/page_text.h"

namespace cli {
namespace {

constexpr std::size_t kVerdicts = 5;
static_assert(static_cast<std::size_t>(convert::Verdict::kUnknown) + 1 == kVerdicts);

// "2 runs, UTF-8 read as windows-1251", each way of damage named once.
std::string DoubleDecodedDetail(const std::vector<textlib::DamagedRun>& runs) {
  std::string detail = std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs");
  std::vector<std::string> ways;
  for (const textlib::DamagedRun& run : runs) {
    std::string way = std::string(run.how.written == "utf-8" ? "UTF-8" : run.how.written) +
                      " read as " + std::string(run.how.read);
    bool known = false;
    for (const std::string& seen : ways) known = known || seen == way;
    if (!known) ways.push_back(std::move(way));
  }
  for (std::size_t i = 0; i < ways.size(); ++i) detail += (i == 0 ? ", " : "; ") + ways[i];
  return detail;
}

}  // namespace

int RunCheck(const Options& options, const RunContext& context) {
  const GatheredFiles gathered = GatherFiles(options.paths, options.extensions, options.recursive);
  const FileList& files = gathered.files;
  for (const platform::Unreadable& entry : gathered.unreadable)
    context.err << UnreadableLine(entry);
  for (const std::string& link : gathered.links_out) context.out << LinkOutLine(link);
  std::array<std::size_t, kVerdicts> counts{};
  std::size_t double_decoded = 0;  // pages holding text decoded twice
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::size_t done = 0;
  convert::Document doc;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = files[i];
    if (context.interrupted != nullptr && context.interrupted->load()) break;
    ++done;
    try {
      if (const convert::SkipReason reason = convert::LoadPage(path, doc);
          reason != convert::SkipReason::kNone) {
        convert::RecodeResult skip;
        skip.reason = reason;
        const std::string text = SkipText(skip, convert::Charset::kUtf8);
        if (reason == convert::SkipReason::kNoSuchFile) {
          ++failed;
          context.err << "error " << Printable(path) << ": " << text << '\n';
        } else {
          ++skipped;
          context.out << "skipped " << Printable(path) << ": " << text << '\n';
        }
        continue;
      }
    } catch (const std::exception& error) {
      ++failed;
      convert::FileReport report;
      convert::NoteFailure(error, report);
      context.err << "error " << Printable(path) << ": " << ErrorText(report, path) << '\n';
      continue;
    }
    const convert::PageEncoding page = convert::EncodingOfPage(doc);
    const convert::Verdict verdict = convert::VerdictOf(page);
    const auto index = static_cast<std::size_t>(verdict);
    ++counts[index];
    const bool bad =
        verdict == convert::Verdict::kMismatch || verdict == convert::Verdict::kUndeclared;
    if (!options.quiet || bad) {
      context.out << VerdictWord(verdict) << ' ' << Printable(path) << VerdictDetail(verdict, page)
                  << '\n';
    }
    if (const std::optional<convert::Charset> read_as = convert::SourceOf(page).from) {
      const std::vector<textlib::DamagedRun> runs =
          convert::DoubleDecodedRuns(doc.Text(), *read_as);
      if (!runs.empty()) {
        ++double_decoded;
        context.out << "mojibake " << Printable(path) << ": " << DoubleDecodedDetail(runs) << '\n';
      }
    }
  }
  const bool interrupted = done < files.size();
  if (!options.quiet) {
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
  if (interrupted) return 130;
  const bool all_well =
      double_decoded == 0 && counts[static_cast<std::size_t>(convert::Verdict::kMismatch)] == 0 &&
      counts[static_cast<std::size_t>(convert::Verdict::kUndeclared)] == 0 && skipped == 0 &&
      failed == 0 && gathered.unreadable.empty() && gathered.links_out.empty();
  return all_well ? 0 : 1;
}

}  // namespace cli
