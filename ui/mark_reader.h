// Reads what listed pages declare and read as on threads of its own, so the
// window never waits for the disk or the detector. Free of Qt: the window
// hands it jobs and collects the results when it likes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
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

struct MarkResult {
  int row;
  std::string path;
  // Nothing for a path that names no readable text page.
  std::optional<convert::PageEncoding> page;
};

// What a page declares and reads as, read now; nothing when it is no readable
// text page.
std::optional<convert::PageEncoding> ReadPageEncoding(const std::string& path);

class MarkReader {
 public:
  MarkReader();
  ~MarkReader();
  MarkReader(const MarkReader&) = delete;
  MarkReader& operator=(const MarkReader&) = delete;

  // Replaces the jobs not started by these, read in the order given; what
  // was read before stays to be taken.
  void Start(std::vector<MarkJob> jobs);
  // Drops the jobs not started, the one being read and the results not taken:
  // the pages may change from now on.
  void Stop();
  // The results read since the last call, in the order read.
  std::vector<MarkResult> Take();
  // Every job handed over has been read and taken.
  bool Idle() const;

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
