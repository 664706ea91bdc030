// Reads what listed pages declare and read as, and whether they hold text
// decoded twice, on threads of its own, so the window never waits for the
// disk or the detector. Free of Qt: the window hands it jobs and collects the
// results when it likes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/page/page_encoding.h"

namespace ui {

struct MarkJob {
  int row;
  std::string path;
};

// What the list shows of a page.
struct PageMarks {
  convert::PageEncoding encoding;  // what it declares and reads as
  // Runs of its read text decoded twice (convert/page/double_decoded.h), the
  // page read as its content reads; nothing until looked for. Looking takes
  // far longer than detecting, so the window's own thread never does it.
  std::optional<std::size_t> double_decoded;
};

struct MarkResult {
  int row;
  std::string path;
  // Nothing for a path that names no readable text page.
  std::optional<PageMarks> page;
};

// What the list shows of a page, read now, looking for text decoded twice
// when asked; nothing when it is no readable text page.
std::optional<PageMarks> ReadPageMarks(const std::string& path, bool look_for_double_decoded);

// Reads the pages' marks (not looking for text decoded twice) on as many
// worker threads as a batch works with, handing each to take on the calling
// thread in the order given.
// path gives the i-th page's path; it is asked on the worker threads.
void ReadPageMarksInOrder(std::size_t count, const std::function<std::string(std::size_t)>& path,
                          const std::function<void(std::size_t, std::optional<PageMarks>&&)>& take);

class MarkReader {
 public:
  MarkReader();
  ~MarkReader();
  MarkReader(const MarkReader&) = delete;
  MarkReader& operator=(const MarkReader&) = delete;

  // Replaces the jobs not started by these, read in the order given; what
  // was read before stays to be taken.
  void Start(std::vector<MarkJob> jobs);
  // Adds jobs after those not started.
  void Add(std::vector<MarkJob> jobs);
  // Drops the jobs not started, the one being read and the results not taken:
  // the pages may change from now on.
  void Stop();
  // The results read since the last call, in the order read.
  std::vector<MarkResult> Take();
  // Every job handed over has been read and taken.
  bool Idle() const;
  // The jobs not started yet.
  std::size_t Waiting() const;

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<MarkJob> jobs_;
  std::vector<MarkResult> results_;
  std::uint64_t generation_ = 0;
  int reading_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ui
