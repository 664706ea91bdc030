#include "cli/check_run.h"

#include <array>
#include <exception>

#include "cli/gather_files.h"
#include "cli/printable.h"
#include "convert/batch.h"
#include "convert/page/page_encoding.h"

namespace cli {
namespace {

constexpr std::array<const char*, 5> kVerdictWords = {"ok", "mismatch", "undeclared", "ascii",
                                                      "unknown"};

const char* SkipText(convert::SkipReason reason) {
  switch (reason) {
    case convert::SkipReason::kNoSuchFile:
      return "no such file";
    case convert::SkipReason::kNotAFile:
      return "not a regular file";
    case convert::SkipReason::kHoldsZeroByte:
      return "holds a zero byte, no text page";
    default:
      return "";
  }
}

// The verdict line's text after the path.
std::string Detail(convert::Verdict verdict, const convert::PageEncoding& page) {
  const std::string reading(textlib::ReadingName(page.found.reading));
  switch (verdict) {
    case convert::Verdict::kMismatch:
      return ": declares " + convert::DeclaredName(page) + ", reads as " + reading;
    case convert::Verdict::kUndeclared:
      return ": reads as " + reading;
    default:
      return "";
  }
}

}  // namespace

int RunCheck(const Options& options, const RunContext& context) {
  const std::vector<std::string> files =
      GatherFiles(options.paths, options.extensions, options.recursive);
  std::array<std::size_t, kVerdictWords.size()> counts{};
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::size_t done = 0;
  convert::Document doc;
  for (const std::string& path : files) {
    if (context.interrupted != nullptr && context.interrupted->load()) break;
    ++done;
    try {
      if (const convert::SkipReason reason = convert::LoadPage(path, doc);
          reason != convert::SkipReason::kNone) {
        ++skipped;
        context.out << "skipped " << Printable(path) << ": " << SkipText(reason) << '\n';
        continue;
      }
    } catch (const std::exception& error) {
      ++failed;
      context.err << "error " << Printable(path) << ": " << Printable(error.what()) << '\n';
      continue;
    }
    const convert::PageEncoding page = convert::EncodingOfPage(doc);
    const convert::Verdict verdict = convert::VerdictOf(page);
    const auto index = static_cast<std::size_t>(verdict);
    ++counts[index];
    const bool bad =
        verdict == convert::Verdict::kMismatch || verdict == convert::Verdict::kUndeclared;
    if (!options.quiet || bad) {
      context.out << kVerdictWords[index] << ' ' << Printable(path) << Detail(verdict, page)
                  << '\n';
    }
  }
  const bool interrupted = done < files.size();
  if (!options.quiet) {
    context.out << files.size() << (files.size() == 1 ? " file: " : " files: ");
    for (std::size_t i = 0; i < counts.size(); ++i) {
      context.out << counts[i] << ' ' << kVerdictWords[i] << ", ";
    }
    context.out << skipped << " skipped, " << failed << " failed";
    if (interrupted) context.out << "; interrupted after " << done << " of " << files.size();
    context.out << '\n';
  }
  context.out << std::flush;
  if (interrupted) return 130;
  const bool all_well = counts[static_cast<std::size_t>(convert::Verdict::kMismatch)] == 0 &&
                        counts[static_cast<std::size_t>(convert::Verdict::kUndeclared)] == 0 &&
                        skipped == 0 && failed == 0;
  return all_well ? 0 : 1;
}

}  // namespace cli
