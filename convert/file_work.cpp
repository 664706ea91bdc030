#include "convert/file_work.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "convert/journal/content_hash.h"
#include "convert/run_setup.h"
#include "platform/file_error.h"

namespace convert {

FileDone Prepare(const FileJob& job, Document& doc, platform::PendingReplace& pending,
                 bool journaled) {
  FileDone done;
  FileReport& report = done.report;
  try {
    if (!job.options.dry_run) done.lock = platform::LockPage(job.path);
    // A run that renames moves files that are no pages too.
    const bool renames =
        (job.plan != nullptr && job.plan->names != nullptr) || job.options.lowercase_names;
    const SkipReason reason =
        LoadPage(job.path, doc, journaled ? &done.old_hash : nullptr, renames,
                 job.options.line_breaks, job.options.dry_run ? nullptr : &done.held,
                 job.plan != nullptr ? job.plan->server.get() : nullptr);
    if (reason == SkipReason::kHoldsZeroByte && renames) {
      PreparedSave moved = PrepareMoveWhole(job.path, job.options, doc, job.plan);
      report.result = std::move(moved.result);
      pending = std::move(moved.pending);
    } else if (reason != SkipReason::kNone) {
      report.result.outcome = Outcome::kSkipped;
      report.result.reason = reason;
    } else {
      done.loaded = true;
      PreparedSave prepared = PrepareSave(job.path, job.options, doc, job.plan);
      report.result = std::move(prepared.result);
      pending = std::move(prepared.pending);
    }
  } catch (const std::exception& error) {
    NoteFailure(error, report);
  }
  // What was written, for the journal: doc holds it, moved whole or converted.
  if (journaled && !pending.Empty()) done.new_hash = ContentHash(doc.Text());
  return done;
}

void Put(const FileJob& job, FileDone& done, platform::PendingReplace& pending,
         UndoJournal* journal, std::mutex& journal_lock) {
  PutGroup({{&job, &done, &pending}}, journal, journal_lock, GroupFailure::kEndsGroup);
}

namespace {

void NoteCurrentFailure(FileReport& report) {
  try {
    throw;
  } catch (const std::exception& error) {
    NoteFailure(error, report);
  }
}

}  // namespace

void PutGroup(const std::vector<PutItem>& items, UndoJournal* journal, std::mutex& journal_lock,
              GroupFailure on_failure) {
  const std::size_t count = items.size();
  const bool ends_group = on_failure == GroupFailure::kEndsGroup;
  std::vector<bool> failed(count, false);
  std::size_t first_failed = count;
  // Still to be put in place: not failed, and, when a failure ends the group,
  // before the first that failed.
  const auto live = [&](std::size_t i) { return !failed[i] && (!ends_group || i < first_failed); };
  const auto fail = [&](std::size_t i) {  // called within a catch
    NoteCurrentFailure(items[i].done->report);
    failed[i] = true;
    first_failed = std::min(first_failed, i);
  };
  const auto any_live = [&] {
    for (std::size_t i = 0; i < count; ++i) {
      if (live(i)) return true;
    }
    return false;
  };
  std::vector<std::string> tickets(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!live(i)) continue;
    const PutItem& item = items[i];
    try {
      // What another program wrote since the page was read is never replaced.
      if (item.done->held.Changed(true)) platform::ThrowChanged(item.job->path);
      if (journal != nullptr) {
        // Kept beside the other workers: the journal shares only its
        // numbering and its manifest.
        tickets[i] = journal->BeginWithHash(item.job->path, item.done->report.result.saved_path,
                                            item.done->old_hash, item.done->new_hash,
                                            item.pending->InPlace(), item.done->held.Fd());
      }
    } catch (const std::exception&) {
      fail(i);
    }
  }
  if (journal != nullptr && any_live()) {
    try {
      // Every old file of the group is safe on disk before any page changes.
      journal->Flush();
    } catch (const std::exception&) {
      // When a failure ends the group, the first file tells it.
      for (std::size_t i = 0; i < count; ++i) {
        if (live(i)) fail(i);
      }
    }
  }
  std::vector<std::vector<std::string>> folders(count);
  std::vector<bool> written_since(count, false);  // the old file, once replaced
  for (std::size_t i = 0; i < count; ++i) {
    if (!live(i)) continue;
    const PutItem& item = items[i];
    try {
      // Keeping it moved its change time: the looser check, right before.
      if (journal != nullptr && item.done->held.Changed(false)) {
        platform::ThrowChanged(item.job->path);
      }
      const bool in_place = item.pending->InPlace();
      item.pending->Commit(folders[i]);
      item.done->put_in_place = true;
      // A write to the old file that came between the last look and the
      // rename would be lost with it: the old file, still held, goes back
      // under the name.
      if (!in_place && item.done->held.Written()) {
        written_since[i] = true;
        platform::ThrowChanged(item.job->path);
      }
    } catch (const std::exception&) {
      fail(i);
    }
  }
  // Each folder once; a file stands only once every folder of its own is flushed.
  std::map<std::string, std::exception_ptr> flushed;
  for (std::size_t i = 0; i < count; ++i) {
    if (!live(i)) continue;
    for (const std::string& folder : folders[i]) {
      if (flushed.count(folder) != 0) continue;
      try {
        platform::FlushFolderEntries(folder);
        flushed[folder] = nullptr;
      } catch (const std::exception&) {
        flushed[folder] = std::current_exception();
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!live(i)) continue;
    for (const std::string& folder : folders[i]) {
      if (const std::exception_ptr error = flushed[folder]; error != nullptr) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception&) {
          fail(i);
        }
        break;
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (live(i)) continue;
    FileDone& done = *items[i].done;
    if (!failed[i]) done.dropped = true;  // after the failure that ended the group
    *items[i].pending = {};
    done.put_in_place = false;
    // The old file, with what was written to it, takes its name back; the
    // journal then finds the page untouched.
    if (written_since[i]) done.held.Restore();
    if (tickets[i].empty()) continue;
    done.lock = {};  // putting the page back takes it anew
    try {
      const std::lock_guard lock(journal_lock);
      journal->Abandon(tickets[i]);
    } catch (const std::exception&) {
      // The page is whole; its entry stays begun and the next opening of
      // the journal settles it.
    }
  }
  if (journal != nullptr && any_live()) {
    try {
      {
        const std::lock_guard lock(journal_lock);
        for (std::size_t i = 0; i < count; ++i) {
          if (live(i)) journal->Done(tickets[i]);
        }
      }
      // A page reported converted is not rolled back by a later recovery.
      journal->Flush();
    } catch (const std::exception& error) {
      for (std::size_t i = 0; i < count; ++i) {
        if (live(i)) NoteFailure(error, items[i].done->report);
      }
    }
  }
  for (const PutItem& item : items) {
    item.done->lock = {};
    item.done->held = {};
  }
}

FileDone WorkOn(const FileJob& job, Document& doc, UndoJournal* journal, std::mutex& journal_lock) {
  platform::PendingReplace pending;
  FileDone done = Prepare(job, doc, pending, journal != nullptr);
  if (!pending.Empty()) Put(job, done, pending, journal, journal_lock);
  return done;
}

}  // namespace convert
