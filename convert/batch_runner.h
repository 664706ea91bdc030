// The batch over a list of files, shared by the window and the command line.
// Worker threads each take whole files (read, convert, write, put in place);
// the calling thread hands them on and reports them in list order. Entries
// that may reach the same file wait for each other, so every result equals
// that of a run one file after another.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/journal/undo_journal.h"
#include "platform/file_error.h"

namespace convert {

// Files worked on at once unless the caller says otherwise: 8, or 4 where the
// process may run on one processor only. A page mostly waits for the disk's
// flushes, so several a core pay; more than 8 won no more time on 15 cores
// and held three times the memory.
int DefaultJobs();

// What became of one file: its result, or the message of the error that
// ended its work and the system's reason for it ("" when none was given).
struct FileReport {
  RecodeResult result;
  bool failed = false;
  std::string error;
  std::string reason;
  // What failed, and the path the error names ("" when none).
  platform::FileFault fault = platform::FileFault::kOther;
  std::string error_path;
};

// True when the file's failure ends a run that stops at the first error: a
// page another run holds does not, the others go on.
inline bool EndsRun(const FileReport& report) {
  return report.failed && report.fault != platform::FileFault::kHeld;
}

// Marks report failed with what error says.
void NoteFailure(const std::exception& error, FileReport& report);

// What a run asks of its caller, all on the calling thread.
struct BatchSteps {
  std::size_t count = 0;
  std::function<std::string(std::size_t)> path;
  // Before file i is started; false ends the run there.
  std::function<bool(std::size_t)> before;
  // The options for file i, taken when it is started.
  std::function<RunOptions(std::size_t)> options;
  // The run's renames (optional).
  const RunPlan* plan = nullptr;
  // File i is in the working text as saved (optional): called in list order,
  // right before done, for each file that was read.
  std::function<void(std::size_t)> loaded;
  // File i is done: called in list order, once the file is in place.
  std::function<void(std::size_t, const FileReport&)> done;
  // Keeps each page's old file right before it is replaced (optional).
  UndoJournal* journal = nullptr;
};

// Runs the batch with up to jobs files worked on at once (one: all on the
// calling thread), doc ending with the last reported file's text. With
// stop_at_error files are put in place in list order and the first failing
// file ends the run: no file after it is put in place or reported, nor any
// started. Every file handed on is finished before the run returns. Returns
// the number of files reported.
std::size_t RunBatch(const BatchSteps& steps, Document& doc, int jobs, bool stop_at_error);

// RunBatch over a list of paths with one set of options, going on past errors
// until stop() says so, journaling into journal when given, with the renames
// of plan when given.
std::size_t RecodeFiles(const std::vector<std::string>& files, const RunOptions& options, int jobs,
                        const std::function<bool()>& stop,
                        const std::function<void(std::size_t, const FileReport&)>& report,
                        UndoJournal* journal = nullptr, const RunPlan* plan = nullptr);

// The same over count files whose paths path gives, for a caller that keeps
// its list in a form of its own.
std::size_t RecodeFiles(std::size_t count, const std::function<std::string(std::size_t)>& path,
                        const RunOptions& options, int jobs, const std::function<bool()>& stop,
                        const std::function<void(std::size_t, const FileReport&)>& report,
                        UndoJournal* journal = nullptr, const RunPlan* plan = nullptr);

}  // namespace convert
