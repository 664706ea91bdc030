// The entries of a run read from its manifest, kept packed: each folder once
// for the entries in a row that share it, names one after another, hashes as
// their bytes, so a run of 100,000 pages costs a few megabytes, not its
// entries as strings. An entry is made whole when it is asked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace convert {

// Where a page stands in the run's life.
enum class PageStep {
  kBegun,      // kept and about to be replaced: a kill may have cut it short
  kDone,       // replaced; its old bytes are kept
  kUndoBegun,  // being put back (renamed or rewritten): a kill may have cut it short
  kBack,       // its old bytes are back (undone, rolled back or never replaced)
};

// One page a run replaced, or one folder it renamed.
struct JournalEntry {
  std::string kept;       // the old file's name in the run's folder
  unsigned mode = 0;      // the old file's permission bits
  std::string old_hash;   // ContentHash of the old bytes
  std::string new_hash;   // ContentHash of the bytes written
  bool in_place = false;  // rewritten where it stands (several names)
  std::string old_path;   // the page's name before the run, from the root
  std::string new_path;   // its name after (lower-cased when asked)
  PageStep step = PageStep::kBegun;
  // A folder renamed from old_path to new_path: nothing of it is kept, its
  // name alone moves back.
  bool folder = false;
};

class JournalEntries {
 public:
  // Adds entry at the end. Its kept name is digits, its hashes 32 hex
  // digits or none, as the manifest's reader let them in.
  void Add(const JournalEntry& entry);

  std::size_t size() const { return packed_.size(); }
  bool empty() const { return packed_.empty(); }
  // The i-th entry, made whole.
  JournalEntry operator[](std::size_t i) const;
  JournalEntry front() const { return (*this)[0]; }
  JournalEntry back() const { return (*this)[size() - 1]; }

  // Parts of the i-th entry, without making the rest.
  std::string Kept(std::size_t i) const { return std::to_string(packed_[i].kept); }
  std::string OldPath(std::size_t i) const;
  std::string NewPath(std::size_t i) const;
  bool IsFolder(std::size_t i) const { return packed_[i].folder; }
  PageStep Step(std::size_t i) const { return static_cast<PageStep>(packed_[i].step); }
  // Safe beside threads setting other entries' steps.
  void SetStep(std::size_t i, PageStep step) { packed_[i].step = static_cast<std::uint8_t>(step); }

  // Entries made whole one at a time, in order.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = JournalEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JournalEntry;
    Iterator(const JournalEntries* entries, std::size_t at) : entries_(entries), at_(at) {}
    JournalEntry operator*() const { return (*entries_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const JournalEntries* entries_;
    std::size_t at_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  struct Path {
    std::uint32_t folder;  // its index in folders_
    std::uint32_t name;    // where its name begins in names_
    std::uint32_t size;    // the name's length
  };
  struct Packed {
    std::uint64_t kept;
    Path old_path;
    Path new_path;
    std::array<std::uint8_t, 16> old_hash;
    std::array<std::uint8_t, 16> new_hash;
    std::uint16_t mode;
    std::uint8_t step;
    bool in_place : 1;
    bool folder : 1;
    bool hashed : 1;  // a folder's entry has none
  };
  Path Pack(const std::string& path, const Path* same);
  std::string Unpack(const Path& path) const;

  std::vector<Packed> packed_;
  std::vector<std::string> folders_;
  std::string names_;
};

}  // namespace convert
