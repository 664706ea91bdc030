#include "convert/file_work.h"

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

FileDone WorkOn(const FileJob& job, Document& doc, UndoJournal* journal, std::mutex& journal_lock) {
  platform::PendingReplace pending;
  FileDone done = Prepare(job, doc, pending, journal != nullptr);
  if (!pending.Empty()) Put(job, done, pending, doc.Text(), journal, journal_lock);
  return done;
}

}  // namespace convert
