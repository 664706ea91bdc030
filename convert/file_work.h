// One listed file's work for the batch runner and its worker pool: read it,
// convert it, and put it in place, the journal keeping the old file right
// before. Each step reports failures in the file's report, never by throwing.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "convert/batch_runner.h"
#include "platform/file_io.h"
#include "platform/page_lock.h"

namespace convert {

// One entry of the run, as the calling thread hands it on.
struct FileJob {
  std::size_t index = 0;
  std::string path;  // followed past earlier renames
  RunOptions options;
  const RunPlan* plan = nullptr;  // the run's renames, when any
  std::vector<std::string> keys;  // what it may reach (ConflictKeys)
};

// What became of it.
struct FileDone {
  FileReport report;
  bool loaded = false;        // the page was read and taken as text
  bool put_in_place = false;  // its new text now stands under saved_path
  bool dropped = false;       // prepared after an earlier failure: nothing put in place
  std::string text;           // the text as saved, when the caller shows it
  std::string old_hash;       // of the page as read, for the journal
  std::string new_hash;       // of the text written, for the journal
  platform::PageLock lock;    // no other run touches the page until it is in place
  platform::HeldFile held;    // the page as read, open until it is replaced
};

// One file's work up to its temporary file: read, convert, write. What is
// left to put in place stays in pending; journaled, its text's hash is taken,
// so that the text need not be held until it is put in place.
FileDone Prepare(const FileJob& job, Document& doc, platform::PendingReplace& pending,
                 bool journaled);

// Puts the prepared file in place, the journal keeping the old file right
// before.
void Put(const FileJob& job, FileDone& done, platform::PendingReplace& pending,
         UndoJournal* journal, std::mutex& journal_lock);

// One prepared file of a group put in place together.
struct PutItem {
  const FileJob* job;
  FileDone* done;
  platform::PendingReplace* pending;
};

// What a failing file of a group does to the files after it.
enum class GroupFailure {
  kEndsGroup,    // they are dropped, their entries abandoned (a run that stops at an error)
  kOnlyItsFile,  // they go on as if it were not there
};

// Puts a group of prepared files in place, as Put would one by one, sharing
// the flushes: every journal entry is on disk before the first page changes,
// each folder is flushed once after the renames, and the Done lines once after
// that. A file that fails is left whole and its entry abandoned.
void PutGroup(const std::vector<PutItem>& items, UndoJournal* journal, std::mutex& journal_lock,
              GroupFailure on_failure);

// The whole of one file's work, on one thread.
FileDone WorkOn(const FileJob& job, Document& doc, UndoJournal* journal, std::mutex& journal_lock);

}  // namespace convert
