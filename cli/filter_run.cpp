#include "cli/filter_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/message_texts.h"
#include "cli/piece_pipeline.h"
#include "cli/piece_reader.h"
#include "convert/batch.h"
#include "convert/batch_runner.h"
#include "convert/page_pieces.h"
#include "platform/cores.h"
#include "platform/file_error.h"
#include "platform/large_buffer.h"
#include "platform/stream_io.h"
#include "textlib/detect.h"

namespace cli {
namespace {

constexpr std::size_t kCap = convert::kMemoCapacity;
// Pieces cut ahead of the one being converted: enough that the converting
// thread rarely waits, few enough to keep memory flat.
constexpr std::size_t kReadyPieces = 4;
// The same while the converting thread reads the head through for a zero byte.
constexpr std::size_t kReadyWhileScanning = 48;

// The filter converts by declaration alone.
convert::RunOptions FilterOptions(const Options& options) {
  return {.target = options.target,
          .letters_only = options.letters_only,
          .detect = options.detect,
          .by_declaration = options.by_declaration,
          .line_breaks = options.line_breaks};
}

// What a page that declares nothing is read as: its content, where the
// detector is sure of it. ASCII reads the same in every encoding.
struct UndeclaredReading {
  std::optional<convert::Charset> read_as;
  bool ascii = false;
};
UndeclaredReading ReadUndeclared(std::string_view text) {
  const textlib::Detection found = textlib::DetectEncoding(text);
  return {textlib::CharsetOf(found.reading), found.reading == textlib::Reading::kAscii};
}

// Said on standard error of a page that comes out with nothing converted.
void ReportUnchanged(std::ostream& err, const char* why) {
  err << "unchanged -: " << why << ", nothing to convert\n";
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

// What the first megabyte of a page settles, when it does: nearly every page
// settles its encoding in its first lines.
constexpr std::size_t kProbe = std::size_t{1} << 20;

std::optional<convert::Charset> SettledByProbe(std::string_view raw) {
  // Cut after a line break, its start is the start of the normalised head.
  const std::size_t last_break = raw.substr(0, kProbe).find_last_of("\r\n");
  if (last_break == std::string_view::npos) return std::nullopt;
  return convert::SettledCharset(convert::NormalizeLineBreaks(raw.substr(0, last_break + 1)));
}

// What the first 64 MiB of a long page declare.
std::optional<convert::Charset> DeclaredByHead(std::string_view raw) {
  if (const std::optional<convert::Charset> settled = SettledByProbe(raw)) return settled;
  std::string head = convert::NormalizeLineBreaks(raw.substr(0, kCap));
  if (head.size() > kCap) {
    const std::size_t last_break = head.rfind("\r\n", kCap - 2);
    head.resize(last_break == std::string::npos ? kCap : last_break + 2);
  }
  convert::Document doc;
  doc.Replace(std::move(head));
  return doc.DetectCharset();
}

void ReportOverCapacity(std::ostream& err) {
  // The one limit a stream has: a piece must end before a tag opens a line.
  err << "error -: no tag opens a line within " << (kCap >> 20)
      << " MiB, the most converted at once (break the page into shorter lines); output ends "
         "here\n";
}

// A fault met while a long page streams: the output ends where it stands.
void ReportStreamFault(std::ostream& err, const platform::FileError& error) {
  if (error.fault() == platform::FileFault::kOverCapacity) {
    ReportOverCapacity(err);
  } else {
    ReportError(err, error, "; output ends here");
  }
}

// The conversion gave up on a piece of a page streamed: unlike a file, the
// page is not left as it was, its start is out.
int ReportGaveUp(const Options& options, std::ostream& err, convert::SkipReason reason,
                 char32_t unwritable) {
  convert::RecodeResult result;
  result.reason = reason;
  result.unwritable = unwritable;
  err << "error -: " << SkipText(result, *options.target) << "; output ends here\n";
  return 1;
}

// Converts and writes the pieces the reader cuts, in order.
int ConvertPieces(const Options& options, convert::PieceConverter& pieces, PieceReader& reader,
                  int out, std::ostream& err) {
  std::string converted;
  try {
    while (std::optional<Piece> piece = reader.Next()) {
      const convert::SkipReason reason =
          pieces.Convert(piece->bytes, converted, piece->metas ? &*piece->metas : nullptr);
      if (reason != convert::SkipReason::kNone) {
        return ReportGaveUp(options, err, reason, pieces.Unwritable());
      }
      platform::WriteOut(out, converted);
    }
  } catch (const platform::FileError& error) {
    ReportStreamFault(err, error);
    return 1;
  }
  return 0;
}

// A page that declares nothing and whose content tells nothing sure: passed
// through as it came, and the filter fails.
int FailUndeclared(const Options& options, int in, int out, std::ostream& err,
                   const std::string& head) {
  PassThrough(in, out, head);
  convert::RecodeResult result;
  result.reason = convert::SkipReason::kUndeclaredUnsure;
  ReportSkip(err, result, *options.target);
  return 1;
}

void ReportZeroByte(const Options& options, std::ostream& err) {
  convert::RecodeResult result;
  result.reason = convert::SkipReason::kHoldsZeroByte;
  ReportSkip(err, result, *options.target);
}

// The pieces of a page in a file longer than the cap, converted on worker
// threads; nullopt when the system offers no ring to read them into, or
// when may_write (as PipelineSetup's) held the output back: end tells.
std::optional<int> StreamInParallel(const Options& options,
                                    std::optional<convert::Charset> declared, int in, int out,
                                    std::ostream& err, std::function<bool()> may_write,
                                    std::optional<PipelineEnd>& end) {
  // Past a few workers the pieces come no faster: the reading and writing
  // threads set the pace, and a piece cut again drops more work in hand.
  constexpr int kDefaultWorkers = 6;
  const PipelineSetup setup{.options = FilterOptions(options),
                            .declared = declared,
                            .piece_size = kFilterPiece,
                            .capacity = kCap,
                            .workers = options.jobs > 0
                                           ? options.jobs
                                           : std::min(platform::UsableCores(), kDefaultWorkers),
                            .may_write = std::move(may_write)};
  try {
    std::string nothing_read;
    end = cli::ConvertInParallel(setup, in, nothing_read, out);
  } catch (const platform::FileError& error) {
    ReportStreamFault(err, error);
    return 1;
  }
  if (!end) return std::nullopt;
  if (end->held_back) return std::nullopt;
  if (end->reason != convert::SkipReason::kNone) {
    return ReportGaveUp(options, err, end->reason, end->unwritable);
  }
  return 0;
}

// A page longer than the cap, piece by piece; raw holds its start.
int StreamLongPage(const Options& options, int in, int out, std::ostream& err, std::string raw) {
  if (std::memchr(raw.data(), '\0', raw.size()) != nullptr) {
    PassThrough(in, out, raw);
    ReportZeroByte(options, err);
    return 1;
  }
  std::optional<convert::Charset> declared = DeclaredByHead(raw);
  if (!declared && !options.letters_only) {
    declared = ReadUndeclared(std::string_view(raw).substr(0, kProbe)).read_as;
    if (!declared) return FailUndeclared(options, in, out, err, raw);
  }
  // The head, read whole to judge the page, stays where it was read: moving
  // it into the workers' ring costs a pipe more than the workers win.
  convert::PieceConverter pieces(FilterOptions(options), declared);
  PieceReader reader(in, std::move(raw), kFilterPiece, kCap, kReadyPieces);
  return ConvertPieces(options, pieces, reader, out, err);
}

// Converted pieces held back until the head they came from is judged, then
// written on a thread of their own while the pieces after are converted.
class HeldOutput {
 public:
  explicit HeldOutput(int out) : out_(out) {
    // Room for what the head may grow to; memory it does not reach stays
    // untouched.
    platform::ReserveLarge(held_, 2 * kCap);
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  ~HeldOutput() {
    if (writing_.valid()) writing_.wait();
  }

  // Writes bytes after everything put before, or holds them.
  void Put(std::string_view bytes) {
    if (!released_) {
      held_.append(bytes);
      return;
    }
    if (writing_.valid()) {
      if (writing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        after_.append(bytes);
        return;
      }
      Finish();
    }
    platform::WriteOut(out_, bytes);
  }
  // From now on what is put is written.
  void Release() {
    released_ = true;
    platform::ReserveLarge(after_, kCap);
    writing_ = std::async(std::launch::async, [this] { platform::WriteOut(out_, held_); });
  }
  std::size_t Held() const { return held_.size(); }
  // Waits until everything put is written. Throws FileError when a write
  // fails.
  void Finish() {
    if (!writing_.valid()) return;
    writing_.get();
    held_ = std::string();
    platform::WriteOut(out_, after_);
    after_ = std::string();
  }

 private:
  const int out_;
  bool released_ = false;
  std::string held_;
  std::future<void> writing_;
  std::string after_;  // put while held_ is written
};

// A page through a pipe whose first megabyte settles its encoding, probe
// holding that megabyte: its pieces are cut and converted while the rest of
// its head comes, and held until the head is whole; then it goes on as a
// long page. nullopt when the head proves to end the page or to hold a zero
// byte, raw then holding it as read whole: nothing was written or said, and
// the page is handled as if the head had been read first.
std::optional<int> ConvertWhileHeadComes(const Options& options, int in, int out, std::ostream& err,
                                         convert::Charset declared, std::string& raw) {
  using HeadState = PieceReader::HeadState;
  convert::PieceConverter pieces(FilterOptions(options), declared);
  PieceReader reader(in, std::move(raw), kFilterPiece, kCap, kReadyPieces, kCap + 1);
  HeldOutput output(out);
  // On two cores the fresh memory the held output takes costs more than
  // converting ahead wins: there only the head's first pieces are converted
  // ahead, the rest cut while it comes.
  constexpr int kFewestCoresToHoldAll = 3;
  constexpr std::size_t kHeldOnFewCores = std::size_t{16} << 20;
  const std::size_t most_held =
      platform::UsableCores() >= kFewestCoresToHoldAll ? 2 * kCap : kHeldOnFewCores;
  // Where the pieces ended within the head, told once the head is whole: a
  // reason the conversion gave up, or a fault.
  std::optional<convert::SkipReason> gave_up;
  std::exception_ptr fault;
  bool whole = false;
  std::string converted;
  try {
    try {
      for (;;) {
        if (!whole) {
          const HeadState head = reader.Head();
          if (head == HeadState::kShort || head == HeadState::kZeroByte) {
            raw = reader.TakeHead();
            return std::nullopt;
          }
          if (head == HeadState::kWhole) {
            whole = true;
            output.Release();
            if (fault) std::rethrow_exception(fault);
            if (gave_up) break;
          }
        }
        if (!whole && output.Held() >= most_held) {
          reader.WaitForHead();
          if (reader.Head() != HeadState::kPending) continue;
        }
        std::optional<Piece> piece;
        try {
          piece = reader.Next();
        } catch (const platform::FileError& error) {
          if (whole) throw;
          if (reader.Head() == HeadState::kPending) {
            ReportError(err, error, "");  // as a head read whole would have failed
            return 1;
          }
          // Failed after the head, before the pieces held were out.
          if (!gave_up && !fault) fault = std::current_exception();
          continue;
        }
        if (!piece) {
          if (!whole) continue;  // the reading is done, so the head is judged
          output.Finish();
          return 0;
        }
        if (gave_up || fault) continue;  // the rest of the head is only read
        convert::SkipReason reason;
        try {
          reason = pieces.Convert(piece->bytes, converted, piece->metas ? &*piece->metas : nullptr);
        } catch (const platform::FileError&) {
          if (whole) throw;
          fault = std::current_exception();
          continue;
        }
        if (reason != convert::SkipReason::kNone) {
          gave_up = reason;
          if (whole) break;
          continue;
        }
        output.Put(converted);
      }
    } catch (const platform::FileError&) {
      output.Finish();  // a write that failed before is told first
      throw;
    }
    output.Finish();
  } catch (const platform::FileError& error) {
    ReportStreamFault(err, error);
    return 1;
  }
  return ReportGaveUp(options, err, *gave_up, pieces.Unwritable());
}

// True when the cap's worth of the file from offset (and a byte) holds a zero
// byte; read through one small buffer, beside the reading of the pieces.
bool HeadHoldsZeroByte(int in, std::uint64_t offset) {
  std::string block;
  for (std::size_t read = 0; read <= kCap; read += kProbe) {
    const std::size_t got =
        platform::ReadAt(in, offset + read, block, std::min(kProbe, kCap + 1 - read));
    if (std::memchr(block.data(), '\0', got) != nullptr) return true;
    if (got < kProbe) break;
  }
  return false;
}

// The same for a page in a file longer than the cap, known before reading it:
// the pieces are read, cut and converted at once, while the head, which the
// page's encoding and a zero byte are judged by, is read on the side.
int StreamLongFile(const Options& options, int in, int out, std::ostream& err,
                   platform::FilePlace place) {
  std::string head;
  platform::ReadAt(in, place.offset, head, kProbe);
  std::optional<convert::Charset> declared = SettledByProbe(head);
  // The rare page its first megabyte does not settle has its whole head read
  // for the encoding, and looked over for a zero byte there.
  std::optional<bool> head_holds_zero;
  if (!declared) {
    platform::ReadAt(in, place.offset, head, kCap + 1);
    declared = DeclaredByHead(head);
    head_holds_zero = std::memchr(head.data(), '\0', head.size()) != nullptr;
  }
  head = std::string();
  // On one core, workers and the reading and writing threads only take
  // turns: the reader cutting as it reads and one converting thread do better
  // there. From two on, the walk through the markup on each worker pays.
  constexpr int kFewestCoresForWorkers = 2;
  if (platform::UsableCores() >= kFewestCoresForWorkers) {
    // The head is looked over for a zero byte on the side, while the first
    // pieces are read and converted; nothing is written before it is known.
    std::future<bool> holds_zero = std::async(std::launch::async, [&] {
      return head_holds_zero ? *head_holds_zero : HeadHoldsZeroByte(in, place.offset);
    });
    std::optional<PipelineEnd> end;
    const std::optional<int> status = StreamInParallel(
        options, declared, in, out, err, [&] { return !holds_zero.get(); }, end);
    if (status) return *status;
    if (end && end->held_back) {
      platform::SeekTo(in, place.offset);
      PassThrough(in, out, std::string());
      ReportZeroByte(options, err);
      return 1;
    }
    head_holds_zero = holds_zero.get();  // no ring: the look is not lost
  }
  convert::PieceConverter pieces(FilterOptions(options), declared);
  // While the head is looked over, the reading and cutting go on well ahead.
  PieceReader reader(in, std::string(), kFilterPiece, kCap, kReadyWhileScanning);
  if (head_holds_zero ? *head_holds_zero : HeadHoldsZeroByte(in, place.offset)) {
    reader.StopAndWait();
    platform::SeekTo(in, place.offset);
    PassThrough(in, out, std::string());
    ReportZeroByte(options, err);
    return 1;
  }
  reader.SetReady(kReadyPieces);
  return ConvertPieces(options, pieces, reader, out, err);
}

}  // namespace

int RunFilter(const Options& options, int in, int out, std::ostream& err) {
  try {
    const std::optional<platform::FilePlace> place = platform::RegularFilePlace(in);
    if (place && place->left > kCap) return StreamLongFile(options, in, out, err, *place);
    platform::WidenPipe(in);
    std::string raw;
    platform::ReserveLarge(raw, kCap + 1);
    if (!place) {
      // A long page's conversion starts while its head comes.
      platform::ReadMore(in, raw, kProbe);
      if (raw.size() == kProbe && std::memchr(raw.data(), '\0', raw.size()) == nullptr) {
        if (const std::optional<convert::Charset> settled = SettledByProbe(raw)) {
          if (const std::optional<int> status =
                  ConvertWhileHeadComes(options, in, out, err, *settled, raw)) {
            return *status;
          }
        }
      }
    }
    platform::ReadMore(in, raw, kCap + 1 - raw.size());
    if (raw.size() > kCap) return StreamLongPage(options, in, out, err, std::move(raw));
    convert::RecodeResult result;
    if (std::memchr(raw.data(), '\0', raw.size()) != nullptr) {
      result.reason = convert::SkipReason::kHoldsZeroByte;
    } else {
      convert::RunOptions run = FilterOptions(options);
      convert::Document doc;
      try {
        // raw kept: a skipped page comes out as it came
        if (run.line_breaks == convert::LineBreaks::kKept) {
          doc.TakeAsIs(raw);
        } else {
          doc.Load(raw);
        }
      } catch (const platform::FileError&) {
        // Longer than the cap once its breaks are CR LF.
        return StreamLongPage(options, in, out, err, std::move(raw));
      }
      if (!doc.DetectCharset() && !options.letters_only) {
        const UndeclaredReading reading = ReadUndeclared(doc.Text());
        if (reading.ascii) {
          platform::WriteOut(out, doc.Text());
          ReportUnchanged(err, "ascii, declaring no encoding");
          return 0;
        }
        if (!reading.read_as) return FailUndeclared(options, in, out, err, raw);
        run.detect = true;
      }
      result = convert::ConvertLoaded("-", run, doc);
      if (result.outcome != convert::Outcome::kSkipped) {
        platform::WriteOut(out, doc.Text());
        if (result.outcome != convert::Outcome::kConverted) {
          ReportUnchanged(err, options.letters_only && !doc.DetectCharset()
                                   ? "declaring no encoding"
                                   : "already in the target encoding");
        }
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
