#include "convert/file_work.h"

#include <exception>
#include <map>
#include <utility>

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
                 job.options.line_breaks, job.options.dry_run ? nullptr : &done.held);
    if (reason == SkipReason::kHoldsZeroByte && renames) {
      PreparedSave moved = PrepareMoveWhole(job.path, job.options, doc, job.plan);
      report.result = std::move(moved.result);
      pending = std::move(moved.pending);
      return done;
    }
    if (reason != SkipReason::kNone) {
      report.result.outcome = Outcome::kSkipped;
      report.result.reason = reason;
      return done;
    }
    done.loaded = true;
    PreparedSave prepared = PrepareSave(job.path, job.options, doc, job.plan);
    report.result = std::move(prepared.result);
    pending = std::move(prepared.pending);
  } catch (const std::exception& error) {
    NoteFailure(error, report);
  }
  return done;
}

void Put(const FileJob& job, FileDone& done, platform::PendingReplace& pending,
         std::string_view written, UndoJournal* journal, std::mutex& journal_lock) {
  std::string ticket;
  try {
    // What another program wrote since the page was read is never replaced.
    if (done.held.Changed(true)) platform::ThrowChanged(job.path);
    if (journal != nullptr) {
      // Kept beside the other workers: the journal shares only its numbering
      // and its manifest.
      ticket = journal->Begin(job.path, done.report.result.saved_path, done.old_hash, written,
                              pending.InPlace(), done.held.Fd());
      // The old file is safe on disk before the page changes.
      journal->Flush();
      // Keeping it moved its change time: the looser check, right before.
      if (done.held.Changed(false)) platform::ThrowChanged(job.path);
    }
    pending.Commit();
    done.put_in_place = true;
    if (journal != nullptr) {
      {
        const std::lock_guard lock(journal_lock);
        journal->Done(ticket);
      }
      // A page reported converted is not rolled back by a later recovery.
      journal->Flush();
    }
  } catch (const std::exception& error) {
    NoteFailure(error, done.report);
    if (!ticket.empty() && !done.put_in_place) {
      done.lock = {};  // putting the page back takes it anew
      try {
        const std::lock_guard lock(journal_lock);
        journal->Abandon(ticket);
      } catch (const std::exception&) {
        // The page is whole; its entry stays begun and the next opening of
        // the journal settles it.
      }
    }
  }
  done.lock = {};
  done.held = {};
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

void PutGroup(const std::vector<PutItem>& items, UndoJournal* journal, std::mutex& journal_lock) {
  const std::size_t count = items.size();
  std::size_t failed = count;  // the first that failed
  std::vector<std::string> tickets(count);
  for (std::size_t i = 0; i < count && failed == count; ++i) {
    const PutItem& item = items[i];
    try {
      if (item.done->held.Changed(true)) platform::ThrowChanged(item.job->path);
      if (journal != nullptr) {
        tickets[i] =
            journal->Begin(item.job->path, item.done->report.result.saved_path, item.done->old_hash,
                           item.written, item.pending->InPlace(), item.done->held.Fd());
      }
    } catch (const std::exception& error) {
      NoteFailure(error, item.done->report);
      failed = i;
    }
  }
  if (journal != nullptr && failed > 0) {
    try {
      // Every old file of the group is safe on disk before any page changes.
      journal->Flush();
    } catch (const std::exception& error) {
      NoteFailure(error, items[0].done->report);
      failed = 0;
    }
  }
  std::vector<std::vector<std::string>> folders(count);
  for (std::size_t i = 0; i < failed; ++i) {
    const PutItem& item = items[i];
    try {
      // Keeping it moved its change time: the looser check, right before.
      if (journal != nullptr && item.done->held.Changed(false)) {
        platform::ThrowChanged(item.job->path);
      }
      item.pending->Commit(folders[i]);
      item.done->put_in_place = true;
    } catch (const std::exception& error) {
      NoteFailure(error, item.done->report);
      failed = i;
    }
  }
  // Each folder once; a file stands only once every folder of its own is flushed.
  std::map<std::string, std::exception_ptr> flushed;
  for (std::size_t i = 0; i < failed; ++i) {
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
  for (std::size_t i = 0; i < failed; ++i) {
    for (const std::string& folder : folders[i]) {
      if (const std::exception_ptr error = flushed[folder]; error != nullptr) {
        try {
          std::rethrow_exception(error);
        } catch (...) {
          NoteCurrentFailure(items[i].done->report);
        }
        failed = i;
        break;
      }
    }
  }
  for (std::size_t i = failed; i < count; ++i) {
    FileDone& done = *items[i].done;
    if (i > failed) done.dropped = true;
    *items[i].pending = {};
    done.put_in_place = false;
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
  if (journal != nullptr && failed > 0) {
    try {
      {
        const std::lock_guard lock(journal_lock);
        for (std::size_t i = 0; i < failed; ++i) journal->Done(tickets[i]);
      }
      // A page reported converted is not rolled back by a later recovery.
      journal->Flush();
    } catch (const std::exception& error) {
      for (std::size_t i = 0; i < failed; ++i) NoteFailure(error, items[i].done->report);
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
  if (!pending.Empty()) Put(job, done, pending, doc.Text(), journal, journal_lock);
  return done;
}

}  // namespace convert
