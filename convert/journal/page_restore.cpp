#include "convert/journal/page_restore.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>

#include "convert/journal/content_hash.h"
#include "convert/page/document.h"
#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/flush.h"
#include "platform/folder_rename.h"
#include "platform/page_lock.h"
#include "platform/paths.h"

namespace convert {
namespace {

// A page as the run may have written it, or as it was before: any page the
// batch converts can be taken back.
std::optional<std::string> ReadPage(const std::string& path, platform::HeldFile& held) {
  return platform::ReadRegularFile(path, kConvertedPageLimit, {}, &held);
}

// The undo writes over nothing another program wrote since it looked.
void CheckUnchanged(const platform::HeldFile& held, const std::string& path) {
  if (held.Changed(true)) platform::ThrowChanged(path);
}

bool Holds(const std::optional<std::string>& bytes, const std::string& hash) {
  return bytes && ContentHash(*bytes) == hash;
}

// The kept old bytes, once they prove to be what the run kept.
std::string KeptBytes(const platform::JournalFolder& folder, const JournalEntry& entry) {
  errno = 0;
  const std::optional<std::string> kept = folder.Read(entry.kept, kPageReadLimit);
  // A file the disk cannot read (or no room to open it) is not a file
  // someone put there: the system's reason says so.
  if (const int error = errno;
      !kept && error != 0 && error != ENOENT && error != ELOOP && error != ENOTDIR) {
    platform::ThrowCannotOpen(folder.Path() + folder.Listed(entry.kept), error);
  }
  if (!kept || ContentHash(*kept) != entry.old_hash) {
    throw platform::FileError("Cannot open file " + folder.Path() + folder.Listed(entry.kept) +
                              ": not the file the run kept");
  }
  return *kept;
}

[[noreturn]] void ThrowNameTaken(const std::string& path, int error) {
  if (error == EEXIST) {
    throw platform::FileError("Cannot create file " + path + ": a different file has that name");
  }
  platform::ThrowCannotCreate(path, error);
}

void RemoveRunsName(const std::string& path) {
  if (const int error = platform::RemoveName(path); error != 0 && error != ENOENT) {
    platform::ThrowCannotCreate(path, error);
  }
}

// A kept file that is still a name of the page would make the next run take
// the page for one with several names and rewrite the kept bytes in place.
void DropLiveName(platform::JournalFolder& folder, const JournalEntry& entry) {
  const auto kept = folder.Identity(entry.kept);
  if (kept && kept == platform::IdentityOf(entry.old_path)) folder.Remove(entry.kept);
}

// All of a page's put back that comes before it changes, for a page kept
// by a name of its own: kRestored when it is to be put back.
UndoOutcome CheckRenamed(platform::JournalFolder& folder, const JournalEntry& entry,
                         const std::optional<std::string>& old_now,
                         const std::optional<std::string>& new_now,
                         const platform::HeldFile& new_held) {
  const bool renamed = entry.old_path != entry.new_path;
  if (Holds(old_now, entry.old_hash)) {
    // Never replaced, or a kill came between its two names: the new name
    // holds the run's text a second time.
    if (renamed && Holds(new_now, entry.new_hash)) RemoveRunsName(entry.new_path);
    DropLiveName(folder, entry);
    return UndoOutcome::kNotReplaced;
  }
  if (!Holds(new_now, entry.new_hash)) return UndoOutcome::kChanged;
  KeptBytes(folder, entry);
  if (renamed && platform::Exists(entry.old_path)) ThrowNameTaken(entry.old_path, EEXIST);
  CheckUnchanged(new_held, entry.new_path);
  return UndoOutcome::kRestored;
}

// The change itself. Checked again right before: the page may have been
// written to while the notes of the pages put back with it went to disk.
void MoveBack(platform::JournalFolder& folder, const JournalEntry& entry,
              const platform::HeldFile& new_held) {
  const bool renamed = entry.old_path != entry.new_path;
  CheckUnchanged(new_held, entry.new_path);
  // A listed link stays a link: the file it leads to takes the old bytes.
  const int error = platform::IsLink(entry.new_path)
                        ? EXDEV
                        : folder.MoveOut(entry.kept, entry.old_path, entry.mode, !renamed);
  if (error == 0) {
    if (renamed) RemoveRunsName(entry.new_path);
    return;
  }
  if (error != EXDEV) ThrowNameTaken(entry.old_path, error);
  // Kept on another file system: a copy goes back.
  const std::string kept = KeptBytes(folder, entry);
  if (renamed) {
    platform::PrepareReplaceRenamed(entry.new_path, entry.old_path, kept).Commit();
  } else {
    platform::ReplaceFile(entry.old_path, kept);
  }
  platform::SetFileMode(entry.old_path, entry.mode);
}

UndoOutcome PutBackInPlace(platform::JournalFolder& folder, const JournalEntry& entry, bool cut,
                           const std::optional<std::string>& old_now,
                           const std::optional<std::string>& new_now,
                           const platform::HeldFile& old_held, const platform::HeldFile& new_held,
                           const std::function<void()>& before_change) {
  const bool moved = entry.old_path != entry.new_path && new_now.has_value();
  const std::string& where = moved ? entry.new_path : entry.old_path;
  const std::optional<std::string>& now = moved ? new_now : old_now;
  if (!now) return UndoOutcome::kChanged;
  const bool holds_old = Holds(now, entry.old_hash);
  if (!holds_old && !cut && !Holds(now, entry.new_hash)) return UndoOutcome::kChanged;
  if (!holds_old) {
    const std::string kept = KeptBytes(folder, entry);
    CheckUnchanged(moved ? new_held : old_held, where);
    if (before_change) before_change();
    try {
      platform::RewriteInPlace(where, kept);
    } catch (const std::exception&) {
      // Mended on the spot: a write that failed part way (a full disk) is
      // not left mixed; the page takes back what it held, whose room it had.
      try {
        platform::RewriteInPlace(where, *now);
      } catch (const std::exception&) {
        // Still begun in the manifest: the next opening writes the old bytes.
      }
      throw;
    }
  }
  if (moved) {
    if (platform::Exists(entry.old_path)) ThrowNameTaken(entry.old_path, EEXIST);
    if (::rename(where.c_str(), entry.old_path.c_str()) != 0) {
      platform::ThrowCannotCreate(entry.old_path, errno);
    }
  }
  if (!holds_old && platform::FileMode(entry.old_path) != entry.mode) {
    platform::SetFileMode(entry.old_path, entry.mode);
  }
  return holds_old && !moved ? UndoOutcome::kNotReplaced : UndoOutcome::kRestored;
}

// A folder renamed by the run takes its old name back, when it still stands
// under the new one and nothing took the old one since.
UndoOutcome PutBackFolder(const JournalEntry& entry) {
  if (platform::IsFolderEntry(entry.old_path) && !platform::Exists(entry.new_path)) {
    return UndoOutcome::kNotReplaced;
  }
  if (!platform::IsFolderEntry(entry.new_path)) return UndoOutcome::kChanged;
  if (platform::Exists(entry.old_path)) ThrowNameTaken(entry.old_path, EEXIST);
  if (const int error = platform::RenameFolder(entry.new_path, entry.old_path); error != 0) {
    ThrowNameTaken(entry.old_path, error);
  }
  return UndoOutcome::kRestored;
}

// Whether the old name of a renamed entry is free for it to take back.
UndoReport OldNameFree(const JournalEntry& entry) {
  if (entry.old_path != entry.new_path && platform::Exists(entry.old_path)) {
    return {UndoOutcome::kFailed,
            "Cannot create file " + entry.old_path + ": a different file has that name"};
  }
  return {UndoOutcome::kRestored, {}};
}

// What the page's put back changed is on disk before the run notes it back and
// may drop its kept file: the page's folders, then the run's own. A page found
// back needs its new name's folder only where it still stands.
void FlushPutBack(platform::JournalFolder& folder, const JournalEntry& entry,
                  bool found_back = false) {
  const auto flush = [](const std::string& path) {
    if (const int error = platform::FlushFolder(platform::FolderPart(path)); error != 0) {
      throw platform::FileError("Stream write error", error);
    }
  };
  flush(entry.old_path);
  const std::string new_folder = platform::FolderPart(entry.new_path);
  if (new_folder != platform::FolderPart(entry.old_path) &&
      (!found_back || platform::IsFolderEntry(new_folder))) {
    flush(entry.new_path);
  }
  if (const int error = folder.Flush(); error != 0) {
    throw platform::FileError("Stream write error", error);
  }
}

// On a file system that ignores case both names are one entry: the page is
// put back where it stands.
JournalEntry AsNamedHere(const JournalEntry& recorded) {
  JournalEntry entry = recorded;
  if (entry.old_path != entry.new_path) {
    const auto old_id = platform::IdentityOf(entry.old_path);
    if (old_id && old_id == platform::IdentityOf(entry.new_path)) entry.new_path = entry.old_path;
  }
  return entry;
}

}  // namespace

UndoReport PutBackFailure(const std::exception& error) {
  UndoReport report{UndoOutcome::kFailed, error.what()};
  if (const auto* file_error = dynamic_cast<const platform::FileError*>(&error);
      file_error != nullptr && !file_error->reason().empty()) {
    report.error += ": " + file_error->reason();
  }
  return report;
}

// A page of a run as it stands, locked.
struct PageAsItStands {
  PageAsItStands(platform::JournalFolder& folder, const JournalEntry& recorded)
      : folder(folder), recorded(recorded), entry(AsNamedHere(recorded)) {}

  bool Renamed() const { return entry.old_path != entry.new_path; }
  const platform::HeldFile& Written() const { return Renamed() ? new_held : old_held; }

  // A live run working on the page holds it: the undo waits for another time.
  void LockAndRead() {
    new_lock = platform::LockPage(entry.new_path);
    if (Renamed()) old_lock = platform::LockPage(entry.old_path);
    old_now = ReadPage(entry.old_path, old_held);
    new_now = Renamed() ? ReadPage(entry.new_path, new_held) : old_now;
  }

  platform::JournalFolder& folder;
  const JournalEntry& recorded;
  JournalEntry entry;
  platform::PageLock new_lock;
  platform::PageLock old_lock;
  platform::HeldFile old_held;
  platform::HeldFile new_held;
  std::optional<std::string> old_now;
  std::optional<std::string> new_now;
};

PendingPutBack::PendingPutBack(platform::JournalFolder& folder, const JournalEntry& entry)
    : held_(std::make_unique<PageAsItStands>(folder, entry)) {}
PendingPutBack::PendingPutBack(PendingPutBack&&) noexcept = default;
PendingPutBack& PendingPutBack::operator=(PendingPutBack&&) noexcept = default;
PendingPutBack::~PendingPutBack() = default;

PendingPutBack LookAtPutBack(platform::JournalFolder& folder, const JournalEntry& entry) {
  PendingPutBack pending(folder, entry);
  PageAsItStands& held = *pending.held_;
  try {
    held.LockAndRead();
    pending.report_.outcome =
        CheckRenamed(folder, held.entry, held.old_now, held.new_now, held.Written());
    pending.ready_ = pending.report_.outcome == UndoOutcome::kRestored;
  } catch (const std::exception& error) {
    pending.report_ = PutBackFailure(error);
  }
  held.old_now.reset();
  held.new_now.reset();
  if (!pending.ready_) held.old_held = platform::HeldFile();
  return pending;
}

const UndoReport& PendingPutBack::Change() {
  ready_ = false;
  try {
    MoveBack(held_->folder, held_->entry, held_->Written());
    report_ = {UndoOutcome::kRestored, {}};
    changed_ = true;
  } catch (const std::exception& error) {
    report_ = PutBackFailure(error);
  }
  return report_;
}

std::vector<std::string> PendingPutBack::FoldersToFlush() const {
  if (!changed_) return {};
  std::vector<std::string> folders = {platform::FolderPart(held_->recorded.old_path)};
  if (platform::FolderPart(held_->recorded.new_path) != folders.front()) {
    folders.push_back(platform::FolderPart(held_->recorded.new_path));
  }
  return folders;
}

UndoReport PutBack(platform::JournalFolder& folder, const JournalEntry& recorded, bool cut,
                   const std::function<void()>& before_change) {
  UndoReport report;
  try {
    if (recorded.folder) {
      report.outcome = PutBackFolder(recorded);
    } else if (recorded.in_place) {
      PageAsItStands held(folder, recorded);
      held.LockAndRead();
      report.outcome = PutBackInPlace(folder, held.entry, cut, held.old_now, held.new_now,
                                      held.old_held, held.Written(), before_change);
    } else {
      PendingPutBack pending = LookAtPutBack(folder, recorded);
      if (pending.Ready()) {
        if (before_change) before_change();
        report = pending.Change();
      } else {
        report = pending.Report();
      }
    }
    if (report.outcome == UndoOutcome::kRestored) FlushPutBack(folder, recorded);
    // Found back after a put back that was cut short or whose flush failed:
    // on disk only once its folder is.
    if (report.outcome == UndoOutcome::kNotReplaced && cut && !recorded.folder) {
      FlushPutBack(folder, recorded, true);
    }
  } catch (const std::exception& error) {
    report = PutBackFailure(error);
  }
  return report;
}

UndoReport WouldPutBack(const JournalEntry& entry) {
  if (entry.folder) {
    if (platform::IsFolderEntry(entry.old_path) && !platform::Exists(entry.new_path)) {
      return {UndoOutcome::kNotReplaced, {}};
    }
    if (!platform::IsFolderEntry(entry.new_path)) return {UndoOutcome::kChanged, {}};
    return OldNameFree(entry);
  }
  platform::HeldFile old_held, new_held;
  const std::optional<std::string> old_now = ReadPage(entry.old_path, old_held);
  if (Holds(old_now, entry.old_hash)) return {UndoOutcome::kNotReplaced, {}};
  const bool renamed = entry.old_path != entry.new_path;
  if (!Holds(renamed ? ReadPage(entry.new_path, new_held) : old_now, entry.new_hash)) {
    return {UndoOutcome::kChanged, {}};
  }
  return OldNameFree(entry);
}

}  // namespace convert
