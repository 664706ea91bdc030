// The file operations of the undo journal. A run's folder is worked on through
// an open handle, never through a path that a link could redirect: its files
// are named inside it and opened without following links.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_identity.h"
#include "platform/flush.h"

namespace platform {

// Makes folder and the folders above it that are missing, readable by the user
// alone, then says why it must not hold the journal: "" when it is a folder
// owned by this user that nobody else may write, and so is the folder above
// it; else the reason ("owned by user 1001", "writable by others (mode
// 0777)", ...). A journal others can write could be planted with runs.
std::string PrivateFolderProblem(const std::string& folder);

// One run's folder, held open. Its kept files are named by number ("17"),
// and, spread, stand in a sub-folder for each kKeptPerFolder numbers in a
// row ("k0/17", "k1/300"): no folder of a run grows beyond a few hundred
// names, and the pages put in place together, whose numbers follow each
// other, share one or two folders to flush. Every name below is a kept name,
// the name of a file beside the kept ones ("manifest"), or a name as Names()
// gives it.
inline constexpr unsigned kKeptPerFolder = 256;

class JournalFolder {
 public:
  // Makes the folder parent + name; nothing when that name is taken.
  static std::optional<JournalFolder> Make(const std::string& parent, const std::string& name);
  // Opens it; nothing when it is not a real folder (a link is never followed).
  static std::optional<JournalFolder> Open(const std::string& parent, const std::string& name);
  JournalFolder(JournalFolder&& other) noexcept;
  JournalFolder& operator=(JournalFolder&& other) noexcept;
  ~JournalFolder();

  // Takes the folder for this process alone without waiting; false when a
  // live run (or an undo) holds it. Held until the folder is closed.
  bool TryLock();

  const std::string& Path() const { return path_; }

  // Kept files go to, and are looked for in, sub-folders by number: the
  // layout of the runs written now. Off for a run of the older layout.
  void Spread(bool spread) { spread_ = spread; }
  // Where the file name stands within the folder, as Names() lists it.
  std::string Listed(const std::string& name) const;

  // Keeps page's bytes under name. With copy false, a page of one name on this
  // file system is kept by a second name for its file: no copy, and the
  // page is then replaced by a rename. Otherwise a copy with its permission
  // bits (flushed to disk with sync), made whole under "." + name first. The
  // kept file takes name only after note has run, so every kept file of that
  // name was noted first; a file named "." + name was never a page's only
  // copy. Throws FileError "Cannot create file KEPT" (with the reason).
  // Returns true when linked; bytes, when given, takes what the kept file
  // takes on disk.
  // With page_fd (not -1), the file open there is kept, not what page's name
  // leads to by now.
  bool Keep(const std::string& page, const std::string& name, bool copy, bool sync,
            const std::function<void()>& note, int page_fd = -1, std::uint64_t* bytes = nullptr);

  // What a kept file holds, when name is a regular file of this folder (no
  // link followed) and at most limit bytes; nothing otherwise.
  std::optional<std::string> Read(const std::string& name, std::size_t limit) const;
  // Hands take each line of the regular file name (no link followed),
  // without its line break, as the file is read: memory for one line of at
  // most longest bytes (a longer one comes cut there, the rest of it passed
  // over). take returning false stops. Nothing when name is no regular
  // file; else whether bytes after the last line break were left over.
  std::optional<bool> ReadLines(const std::string& name, std::size_t longest,
                                const std::function<bool(std::string_view)>& take) const;
  // The first and the last bytes of the regular file name (no link followed),
  // at most count of each: a look at a long file's header and its end.
  std::optional<std::pair<std::string, std::string>> ReadEnds(const std::string& name,
                                                              std::size_t count) const;
  std::optional<FileIdentity> Identity(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // What the regular file name takes on disk; 0 when it is none.
  std::uint64_t FileBytes(const std::string& name) const;

  // Gives name's file the path as its name, with the permission bits mode
  // (never set-id or sticky): over what is there when replace, else only
  // where nothing is. 0 when done, else the errno (EXDEV across file systems).
  int MoveOut(const std::string& name, const std::string& path, unsigned mode, bool replace);

  // The names in the folder, sorted; those in the kept files' sub-folders as
  // "k01/17" (the sub-folders themselves not listed).
  std::vector<std::string> Names() const;
  // The same, unsorted, handed to take one at a time as the folder is read.
  void EachName(const std::function<void(const std::string&)>& take) const;
  // Removes name; false when it could not.
  bool Remove(const std::string& name);
  // Removes every file, the kept files' sub-folders with theirs, the one
  // named last after all the others, as the folder is read: a run of tens of
  // thousands of pages is dropped without holding their names. False when
  // last could not be removed.
  bool RemoveAll(const std::string& last);
  // Removes the folder once it is empty.
  bool RemoveSelf();

  // Drops the end of the file name after its last line break: a record a
  // kill cut while it was being written, which never took effect. Only for
  // a folder held by TryLock, whose writer is gone. True when something was
  // dropped.
  bool DropUnfinishedRecord(const std::string& name);

  // Appends whole records to the file name of this folder, created when
  // missing. Throws FileError "Stream write error" with the reason.
  void Append(const std::string& name, std::string_view record, bool sync);

  // Puts what was appended so far, and the names of the folder and of its
  // sub-folders, on disk; safe to call from several threads at once beside
  // one thread appending, the threads sharing their flushes. A (sub-)folder
  // no name changed in since its last flush is not flushed again. 0 or the
  // errno.
  int Flush();

  // The bytes the folder's files take on disk, its sub-folders' too.
  std::uint64_t Bytes() const;

 private:
  // A folder whose names change: flushed for all who changed them before.
  struct FolderNames {
    int fd = -1;
    GroupFlush flush;
    std::atomic<std::uint64_t> changes{0};
    std::atomic<std::uint64_t> flushed{0};
  };
  struct Place {
    int fd;
    std::string leaf;
    FolderNames* names;
  };
  struct Folders {
    FolderNames top;
    std::mutex mutex;  // guards subs
    std::map<std::string, std::unique_ptr<FolderNames>> subs;
    ~Folders();
  };
  JournalFolder(int fd, std::string parent, std::string name);
  // Where name stands; nothing when its sub-folder is missing (made when
  // make) or no real folder, with errno set.
  std::optional<Place> Resolve(const std::string& name, bool make) const;
  // A handle on the regular file name, reached without following a link, and
  // its size; -1 when there is none.
  int OpenRegular(const std::string& name, std::uint64_t& size) const;
  static int Sync(FolderNames& names);
  int fd_;
  std::string parent_;
  std::string name_;
  std::string path_;
  bool spread_ = false;
  int append_fd_ = -1;
  std::string append_name_;
  std::unique_ptr<GroupFlush> append_flush_ = std::make_unique<GroupFlush>();
  std::unique_ptr<Folders> folders_ = std::make_unique<Folders>();
};

// The names of the folders in folder (links not followed), sorted.
std::vector<std::string> SubFolders(const std::string& folder);

// The permission bits of the file path names, links followed; 0 when none.
unsigned FileMode(const std::string& path);
// Sets them, set-id and sticky bits left out. Throws FileError with the reason.
void SetFileMode(const std::string& path, unsigned mode);

// The file's own bytes rewritten where they stand, so every name of it sees
// them: for a page with several names. On disk when it returns. Throws
// FileError with the reason.
void RewriteInPlace(const std::string& path, std::string_view bytes);

// True when path itself is a symbolic link.
bool IsLink(const std::string& path);

// Removes the name path; 0 or the errno.
int RemoveName(const std::string& path);

// Seconds since the epoch, and that time as local "YYYY-MM-DD HH:MM:SS".
std::int64_t NowSeconds();
std::string LocalTimeText(std::int64_t seconds);
// That time in UTC as "YYYYMMDD-HHMMSS", which sorts like the times.
std::string SortableTimeText(std::int64_t seconds);

// 16 random hex digits, to tell one run's journal from any other.
std::string RandomToken();

}  // namespace platform
