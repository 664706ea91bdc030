#include "cli/recode_run.h"

#include <chrono>
#include <string>

#include "cli/gather_files.h"
#include "convert/batch_runner.h"
#include "platform/utf8.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

const char* ReasonText(convert::SkipReason reason) {
  switch (reason) {
    case convert::SkipReason::kNoSuchFile:
      return "no such file";
    case convert::SkipReason::kNotAFile:
      return "not a regular file";
    case convert::SkipReason::kHoldsZeroByte:
      return "holds a zero byte, left as it was";
    case convert::SkipReason::kNone:
      break;
  }
  return "";
}

// A path as printed, as ls -b prints names: a control character or a byte
// outside UTF-8 shows as \xHH and a backslash as \\, so that the line stays
// one line, steers no terminal, and two names never print alike.
std::string Printable(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(path.size());
  for (std::size_t at = 0; at < path.size();) {
    const platform::CodePoint c = platform::NextCodePoint(path, at);
    const bool control = c.valid && (c.value < 0x20 || (c.value >= 0x7F && c.value < 0xA0));
    if (!c.valid || control) {
      for (std::size_t i = at; i < at + c.length; ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
      }
    } else if (path[at] == '\\') {
      shown += "\\\\";
    } else {
      shown.append(path, at, c.length);
    }
    at += c.length;
  }
  return shown;
}

std::string Count(std::size_t n, const char* noun) {
  return std::to_string(n) + ' ' + noun + (n == 1 ? "" : "s");
}

// The progress line on a terminal: shown once a run has lasted a second,
// redrawn at most ten times a second, wiped before any other line.
class Progress {
 public:
  Progress(std::ostream& err, bool enabled, std::size_t total)
      : err_(err), enabled_(enabled), total_(total), start_(Clock::now()) {}

  void Update(std::size_t done) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - drawn_ < std::chrono::milliseconds(100)) {
      return;
    }
    err_ << "\rtarvolin-recode: " << done << " of " << total_ << " files\033[K" << std::flush;
    drawn_ = now;
    shown_ = true;
  }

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

class Reporter {
 public:
  Reporter(const Options& options, const RunContext& context, std::size_t total)
      : options_(options), context_(context), progress_(context.err, context.progress, total) {}

  void Report(const std::string& path, const convert::FileReport& report) {
    progress_.Wipe();
    if (report.failed) {
      ++failed_;
      context_.err << "error " << Printable(path) << ": " << Printable(report.error);
      if (!report.reason.empty()) context_.err << ": " << report.reason;
      context_.err << '\n' << std::flush;
    } else if (report.result.outcome == convert::Outcome::kSkipped) {
      ++skipped_;
      context_.out << "skipped " << Printable(path) << ": " << ReasonText(report.result.reason)
                   << '\n';
    } else {
      const bool converted = report.result.outcome == convert::Outcome::kConverted;
      ++(converted ? converted_ : saved_);
      if (!options_.quiet) {
        context_.out << (converted ? "converted " : "saved ") << Printable(path);
        if (report.result.saved_path != path) {
          context_.out << " -> " << Printable(report.result.saved_path);
        }
        context_.out << '\n';
      }
    }
    progress_.Update(converted_ + saved_ + skipped_ + failed_);
  }

  void Summarise(std::size_t total, bool interrupted) {
    progress_.Wipe();
    if (options_.quiet) return;
    context_.out << Count(total, "file") << ": " << converted_ << " converted, " << saved_
                 << " saved, " << skipped_ << " skipped, " << failed_ << " failed";
    const std::size_t done = converted_ + saved_ + skipped_ + failed_;
    if (interrupted) context_.out << "; interrupted after " << done << " of " << total;
    if (options_.dry_run) context_.out << " (dry run: nothing written)";
    context_.out << '\n';
  }

  bool AllWell() const { return skipped_ == 0 && failed_ == 0; }

 private:
  const Options& options_;
  const RunContext& context_;
  Progress progress_;
  std::size_t converted_ = 0;
  std::size_t saved_ = 0;  // written back with nothing to convert
  std::size_t skipped_ = 0;
  std::size_t failed_ = 0;
};

}  // namespace

int RunRecode(const Options& options, const RunContext& context) {
  const std::vector<std::string> files =
      GatherFiles(options.paths, options.extensions, options.recursive);
  const convert::RecodeSettings settings{options.target, options.lowercase_names, options.dry_run};
  Reporter reporter(options, context, files.size());
  const auto interrupted = [&] {
    return context.interrupted != nullptr && context.interrupted->load();
  };
  const std::size_t reported = convert::RecodeFiles(
      files, settings, context.jobs, interrupted,
      [&](std::size_t i, const convert::FileReport& report) { reporter.Report(files[i], report); });
  const bool stopped = reported < files.size();
  reporter.Summarise(files.size(), stopped);
  context.out << std::flush;
  if (stopped) return 130;
  return reporter.AllWell() ? 0 : 1;
}

}  // namespace cli
