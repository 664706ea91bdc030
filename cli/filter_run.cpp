#include "cli/filter_run.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/message_texts.h"
#include "convert/batch.h"
#include "convert/batch_runner.h"
#include "convert/page_pieces.h"
#include "platform/file_error.h"
#include "platform/stream_io.h"

namespace cli {
namespace {

constexpr std::size_t kCap = convert::kMemoCapacity;
// What a long page keeps read beyond the piece being converted.
constexpr std::size_t kReadAhead = 2 * kFilterPiece;

convert::RecodeSettings SettingsOf(const Options& options) {
  convert::RecodeSettings settings;
  settings.target = *options.target;
  settings.letters_only = options.letters_only;
  return settings;
}

void ReportSkip(std::ostream& err, convert::RecodeResult result, convert::Charset target) {
  err << "skipped -: " << SkipLineText(result, target) << '\n';
}

void ReportError(std::ostream& err, const platform::FileError& error, const char* after) {
  convert::FileReport report;
  convert::NoteFailure(error, report);
  err << "error -: " << ErrorText(report, "-") << after << '\n';
}

// The page as it came, the rest of the stream after it.
void PassThrough(int in, int out, const std::string& head) {
  platform::WriteOut(out, head);
  std::string rest;
  while (platform::ReadMore(in, rest, kFilterPiece) != 0) {
    platform::WriteOut(out, rest);
    rest.clear();
  }
}

// What the first 64 MiB of a long page declare. Nearly every page settles it
// in its first lines, so its first megabyte is asked first.
std::optional<convert::Charset> DeclaredByHead(std::string_view raw) {
  constexpr std::size_t kProbe = std::size_t{1} << 20;
  // Cut after a line break, its start is the start of the normalised head.
  const std::size_t last_break = raw.substr(0, kProbe).find_last_of("\r\n");
  if (last_break != std::string_view::npos) {
    const std::string start = convert::NormalizeLineBreaks(raw.substr(0, last_break + 1));
    if (const std::optional<convert::Charset> settled = convert::SettledCharset(start)) {
      return settled;
    }
  }
  std::string head = convert::NormalizeLineBreaks(raw.substr(0, kCap));
  if (head.size() > kCap) {
    const std::size_t last_break = head.rfind("\r\n", kCap - 2);
    head.resize(last_break == std::string::npos ? kCap : last_break + 2);
  }
  convert::Document doc;
  doc.Replace(std::move(head));
  return doc.DetectCharset();
}

// Where a piece of a long page ends (npos when raw does not hold its end yet),
// with the metas found before it.
struct Cut {
  std::size_t end;
  convert::MetaFinder metas;
  bool found_metas;
};

Cut CutOf(std::string_view raw) {
  Cut cut{0, {}, true};
  cut.end = convert::PieceEnd(raw, kFilterPiece, &cut.metas);
  return cut;
}

// A page longer than the cap, piece by piece; raw holds its start.
int StreamLongPage(const Options& options, int in, int out, std::ostream& err, std::string raw) {
  if (std::memchr(raw.data(), '\0', raw.size()) != nullptr) {
    PassThrough(in, out, raw);
    convert::RecodeResult result;
    result.reason = convert::SkipReason::kHoldsZeroByte;
    ReportSkip(err, result, *options.target);
    return 1;
  }
  convert::PieceConverter pieces(SettingsOf(options), DeclaredByHead(raw));
  std::size_t offset = 0;
  bool ended = false;
  std::string converted;
  std::optional<Cut> next;  // where the piece at offset ends, when already found
  try {
    while (offset < raw.size() || !ended) {
      std::string_view left = std::string_view(raw).substr(offset);
      Cut cut = next ? std::move(*next) : ended ? Cut{left.size(), {}, false} : CutOf(left);
      next.reset();
      if (cut.end == std::string_view::npos) {
        if (left.size() > kCap) platform::ThrowOverCapacity();
        if (offset > raw.size() / 2) raw.erase(0, std::exchange(offset, 0));
        ended = platform::ReadMore(in, raw, std::max(kFilterPiece, left.size())) == 0;
        continue;
      }
      // Enough read beyond this piece that the next one's end is found on
      // the other thread, not here after a read.
      if (!ended && left.size() - cut.end < kReadAhead) {
        if (offset > raw.size() / 2) raw.erase(0, std::exchange(offset, 0));
        ended = platform::ReadMore(in, raw, kReadAhead) == 0;
        left = std::string_view(raw).substr(offset);
      }
      // The next piece is cut on another thread while this one is converted
      // and written: both only read raw, which changes only once both are done.
      std::future<Cut> ahead;
      if (!ended) {
        ahead = std::async(std::launch::async, CutOf, left.substr(cut.end));
      }
      const convert::SkipReason reason = pieces.Convert(left.substr(0, cut.end), converted,
                                                        cut.found_metas ? &cut.metas : nullptr);
      if (reason != convert::SkipReason::kNone) {
        convert::RecodeResult result;
        result.reason = reason;
        result.unwritable = pieces.Unwritable();
        // Unlike a file, the page is not left as it was: its start is out.
        err << "error -: " << SkipText(result, *options.target) << "; output ends here\n";
        return 1;
      }
      platform::WriteOut(out, converted);
      offset += cut.end;
      if (ahead.valid()) next = ahead.get();
    }
  } catch (const platform::FileError& error) {
    if (error.fault() == platform::FileFault::kOverCapacity) {
      // The one limit a stream has: a piece must end before a tag opens a line.
      err << "error -: no tag opens a line within " << (kCap >> 20)
          << " MiB, the most converted at once (break the page into shorter lines); output ends "
             "here\n";
    } else {
      ReportError(err, error, "; output ends here");
    }
    return 1;
  }
  return 0;
}

}  // namespace

int RunFilter(const Options& options, int in, int out, std::ostream& err) {
  try {
    std::string raw;
    platform::ReadMore(in, raw, kCap + 1);
    if (raw.size() > kCap) return StreamLongPage(options, in, out, err, std::move(raw));
    convert::RecodeResult result;
    if (std::memchr(raw.data(), '\0', raw.size()) != nullptr) {
      result.reason = convert::SkipReason::kHoldsZeroByte;
    } else {
      convert::Document doc;
      try {
        doc.Load(raw);  // raw kept: a skipped page comes out as it came
      } catch (const platform::FileError&) {
        // Longer than the cap once its breaks are CR LF.
        return StreamLongPage(options, in, out, err, std::move(raw));
      }
      result = convert::ConvertLoaded("-", SettingsOf(options), doc);
      if (result.outcome != convert::Outcome::kSkipped) {
        platform::WriteOut(out, doc.Text());
        return 0;
      }
    }
    platform::WriteOut(out, raw);
    ReportSkip(err, result, *options.target);
    return 1;
  } catch (const platform::FileError& error) {
    ReportError(err, error, "");
    return 1;
  }
}

}  // namespace cli
