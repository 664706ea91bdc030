// The batch over many files on several threads, reported in list order with
// the results a run one file after another would give.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/batch.h"

namespace convert {

// What became of one file: its result, or the message of the error that
// ended its work.
struct FileReport {
  RecodeResult result;
  bool failed = false;
  std::string error;
};

// Runs RecodeFile over files, overlapping the reading and replacing of up to
// jobs files. report(index, report) is called on the calling thread, in list
// order. Entries that may reach the same file (one file under two names, or
// names that differ in letter case only within a folder) are done in list
// order, so every result equals that of a run one file after another. Once
// stop() says so, no further file is started; the files already started are
// finished and reported; stop may be called from any of the threads. Returns
// the number of files reported.
std::size_t RecodeFiles(const std::vector<std::string>& files, const RecodeSettings& settings,
                        int jobs, const std::function<bool()>& stop,
                        const std::function<void(std::size_t, const FileReport&)>& report);

}  // namespace convert
