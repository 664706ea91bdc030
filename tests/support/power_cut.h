// The disk a power cut would leave, rebuilt from a recording of what a process
// asked of the file system (io_recorder.c): a file keeps only the bytes a
// finished flush covered, a folder only the names it held when the latest
// begun of its finished flushes began, and a move from one folder to another
// whole once either folder's flush covers it. Cut at any event of the
// recording, the disk is written back at the paths it came from, for the
// program to be run on it again.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// How unflushed changes fare at the cut.
struct CutView {
  bool names_kept = false;   // every name change kept (else only flushed ones)
  bool zero_filled = false;  // unflushed growth kept as zeros (else lost)
};

class DiskRecording {
 public:
  // The folders whose trees are rebuilt (each ending in "/"), as they stand
  // now: taken as all on disk.
  explicit DiskRecording(std::vector<std::string> roots);

  // Reads the recording of a run made since; false when it cannot be read.
  bool Load(const std::string& log_path);
  std::size_t Events() const { return events_.size(); }
  // True when event i flushed something (a finished flush).
  bool IsFlush(std::size_t i) const;

  // Replaces each root's tree with the one the disk would hold had the power
  // gone right after the first cut events.
  void WriteCut(std::size_t cut, const CutView& view) const;

 private:
  struct Event {
    // C W T B E A Z N X R (B/E a flush begun/ended, A/Z of all); a rename
    // (R) keeps its old folder in number and its old name in bytes.
    char op = 0;
    unsigned long long ino = 0;
    unsigned long long dir = 0;
    long long number = 0;  // offset, size or flush number
    std::string name;
    std::string bytes;
    char kind = 'f';
    std::size_t at = 0;  // its place in the recording, from 1
  };
  struct Node {
    char kind = 'f';
    std::string bytes, durable;                             // a file; a link's target
    std::map<std::string, unsigned long long> names, kept;  // a folder
    // Where the flush began whose view durable and kept hold (0: before the
    // run): flushes of one file from several threads may end in any order.
    std::size_t flushed_from = 0;
  };
  using Nodes = std::map<unsigned long long, Node>;

  // The disk as it is replayed up to a cut.
  struct Replay {
    Nodes nodes;
    std::map<long long, std::vector<std::pair<unsigned long long, Node>>> begun;
    std::vector<const Event*> moves;  // renames from one folder to another
    std::map<std::size_t, const Event*> durable_moves;
  };

  void Apply(const Event& event, Replay& replay) const;
  static void KeepMoves(Replay& replay);
  void Build(const Nodes& nodes, unsigned long long folder, const std::string& path,
             const CutView& view, std::map<unsigned long long, std::string>& made) const;

  std::vector<std::pair<std::string, unsigned long long>> roots_;
  Nodes start_;
  std::vector<Event> events_;
};

}  // namespace testing_support
