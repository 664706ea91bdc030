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
  const std::optional<std::string> kept = folder.Read(entry.kept, kPageReadLimit);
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

UndoOutcome PutBackRenamed(platform::JournalFolder& folder, const JournalEntry& entry,
                           const std::optional<std::string>& old_now,
                           const std::optional<std::string>& new_now,
                           const platform::HeldFile& new_held,
                           const std::function<void()>& before_change) {
  const bool renamed = entry.old_path != entry.new_path;
  if (Holds(old_now, entry.old_hash)) {
    // Never replaced, or a kill came between its two names: the new name
    // holds the run's text a second time.
    if (renamed && Holds(new_now, entry.new_hash)) RemoveRunsName(entry.new_path);
    DropLiveName(folder, entry);
    return UndoOutcome::kNotReplaced;
  }
  if (!Holds(new_now, entry.new_hash)) return UndoOutcome::kChanged;
  const std::string kept = KeptBytes(folder, entry);
  if (renamed && platform::Exists(entry.old_path)) ThrowNameTaken(entry.old_path, EEXIST);
  CheckUnchanged(new_held, entry.new_path);
  if (before_change) before_change();
  // A listed link stays a link: the file it leads to takes the old bytes.
  const int error = platform::IsLink(entry.new_path)
                        ? EXDEV
                        : folder.MoveOut(entry.kept, entry.old_path, entry.mode, !renamed);
  if (error == 0) {
    if (renamed) RemoveRunsName(entry.new_path);
    return UndoOutcome::kRestored;
  }
  if (error != EXDEV) ThrowNameTaken(entry.old_path, error);
  // Kept on another file system: a copy goes back.
  if (renamed) {
    platform::PrepareReplaceRenamed(entry.new_path, entry.old_path, kept).Commit();
  } else {
    platform::ReplaceFile(entry.old_path, kept);
  }
  platform::SetFileMode(entry.old_path, entry.mode);
  return UndoOutcome::kRestored;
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

UndoOutcome PutBackPage(platform::JournalFolder& folder, const JournalEntry& recorded, bool cut,
                        const std::function<void()>& before_change) {
  JournalEntry entry = recorded;
  // On a file system that ignores case both names are one entry: the page is
  // put back where it stands.
  if (entry.old_path != entry.new_path) {
    const auto old_id = platform::IdentityOf(entry.old_path);
    if (old_id && old_id == platform::IdentityOf(entry.new_path)) entry.new_path = entry.old_path;
  }
  const bool renamed = entry.old_path != entry.new_path;
  // A live run working on the page holds it: the undo waits for another time.
  const platform::PageLock new_lock = platform::LockPage(entry.new_path);
  const platform::PageLock old_lock =
      renamed ? platform::LockPage(entry.old_path) : platform::PageLock();
  platform::HeldFile old_held;
  platform::HeldFile new_held;
  const std::optional<std::string> old_now = ReadPage(entry.old_path, old_held);
  const std::optional<std::string> new_now = renamed ? ReadPage(entry.new_path, new_held) : old_now;
  const platform::HeldFile& written = renamed ? new_held : old_held;
  return entry.in_place ? PutBackInPlace(folder, entry, cut, old_now, new_now, old_held, written,
                                         before_change)
                        : PutBackRenamed(folder, entry, old_now, new_now, written, before_change);
}

// What the page's put back changed is on disk before the run notes it back and
// may drop its kept file: the page's folders, then the run's own.
void FlushPutBack(platform::JournalFolder& folder, const JournalEntry& entry) {
  const auto flush = [](const std::string& path) {
    if (const int error = platform::FlushFolder(platform::FolderPart(path)); error != 0) {
      throw platform::FileError("Stream write error", error);
    }
  };
  flush(entry.old_path);
  if (platform::FolderPart(entry.new_path) != platform::FolderPart(entry.old_path)) {
    flush(entry.new_path);
  }
  if (const int error = folder.Flush(); error != 0) {
    throw platform::FileError("Stream write error", error);
  }
}

}  // namespace

UndoReport PutBack(platform::JournalFolder& folder, const JournalEntry& recorded, bool cut,
                   const std::function<void()>& before_change) {
  UndoReport report;
  try {
    report.outcome = recorded.folder ? PutBackFolder(recorded)
                                     : PutBackPage(folder, recorded, cut, before_change);
    if (report.outcome == UndoOutcome::kRestored) FlushPutBack(folder, recorded);
  } catch (const std::exception& error) {
    report.outcome = UndoOutcome::kFailed;
    report.error = error.what();
    if (const auto* file_error = dynamic_cast<const platform::FileError*>(&error);
        file_error != nullptr && !file_error->reason().empty()) {
      report.error += ": " + file_error->reason();
    }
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
