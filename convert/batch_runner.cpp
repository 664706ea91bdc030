#include "convert/batch_runner.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/page_lock.h"
#include "platform/paths.h"

namespace convert {
namespace {

std::string IdentityKey(const platform::FileIdentity& id) {
  return std::to_string(id.device) + ':' + std::to_string(id.inode);
}

// Folders known by identity, so that two spellings of one folder agree.
class FolderKeys {
 public:
  // The path's name within its folder, the folder known by identity.
  std::string NameKey(const std::string& path, const std::string& name) {
    const std::string folder = platform::FolderPart(path);
    auto [known, fresh] = folders_.try_emplace(folder);
    if (fresh) {
      const auto id = platform::IdentityOf(folder);
      known->second = id ? IdentityKey(*id) : "?" + folder;
    }
    return known->second + '/' + name;
  }

  // What an entry may reach: its lower-cased name in its folder and the file
  // it names. Two entries sharing a key must not overlap.
  std::vector<std::string> ConflictKeys(const std::string& path) {
    std::vector<std::string> keys = {NameKey(path, LowerCasedPath(platform::NamePart(path)))};
    if (const auto id = platform::IdentityOf(path)) keys.push_back('#' + IdentityKey(*id));
    return keys;
  }

 private:
  std::unordered_map<std::string, std::string> folders_;
};

// Files this run saved under a new name, so that a later entry naming the old
// name (in any spelling of its folder) follows to the new one.
class MovedFiles {
 public:
  explicit MovedFiles(FolderKeys& keys) : keys_(keys) {}

  void Record(const std::string& old_path, const std::string& new_path) {
    moved_[keys_.NameKey(old_path, platform::NamePart(old_path))] = new_path;
  }

  // Where path's file is now: its new name once the old one is gone.
  std::string Follow(const std::string& path) {
    if (moved_.empty()) return path;
    const auto found = moved_.find(keys_.NameKey(path, platform::NamePart(path)));
    if (found == moved_.end() || platform::Exists(path)) return path;
    return found->second;
  }

 private:
  FolderKeys& keys_;
  std::unordered_map<std::string, std::string> moved_;
};

// One entry of the run, as the calling thread hands it on.
struct FileJob {
  std::size_t index = 0;
  std::string path;  // followed past earlier renames
  RecodeSettings settings;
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
  platform::PageLock lock;    // no other run touches the page until it is in place
};

// One file's work up to its temporary file: read, convert, write. What is
// left to put in place stays in pending.
FileDone Prepare(const FileJob& job, Document& doc, platform::PendingReplace& pending,
                 bool journaled) {
  FileDone done;
  FileReport& report = done.report;
  try {
    if (!job.settings.dry_run) done.lock = platform::LockPage(job.path);
    const SkipReason reason = LoadPage(job.path, doc, journaled ? &done.old_hash : nullptr);
    if (reason != SkipReason::kNone) {
      report.result.outcome = Outcome::kSkipped;
      report.result.reason = reason;
      return done;
    }
    done.loaded = true;
    PreparedSave prepared = PrepareSave(job.path, job.settings, doc);
    report.result = std::move(prepared.result);
    pending = std::move(prepared.pending);
  } catch (const std::exception& error) {
    NoteFailure(error, report);
  }
  return done;
}

// Puts the prepared file in place, the journal keeping the old file right
// before.
void Put(const FileJob& job, FileDone& done, platform::PendingReplace& pending,
         std::string_view written, UndoJournal* journal, std::mutex& journal_lock) {
  std::string ticket;
  try {
    if (journal != nullptr) {
      const std::lock_guard lock(journal_lock);
      ticket = journal->Begin(job.path, done.report.result.saved_path, done.old_hash, written,
                              pending.InPlace());
    }
    pending.Commit();
    done.put_in_place = true;
    if (journal != nullptr) {
      const std::lock_guard lock(journal_lock);
      journal->Done(ticket);
    }
  } catch (const std::exception& error) {
    NoteFailure(error, done.report);
    if (!ticket.empty() && !done.put_in_place) {
      done.lock = {};  // putting the page back takes it anew
      const std::lock_guard lock(journal_lock);
      journal->Abandon(ticket);
    }
  }
  done.lock = {};
}

// The whole of one file's work, on one thread.
FileDone WorkOn(const FileJob& job, Document& doc, UndoJournal* journal, std::mutex& journal_lock) {
  platform::PendingReplace pending;
  FileDone done = Prepare(job, doc, pending, journal != nullptr);
  if (!pending.Empty()) Put(job, done, pending, doc.Text(), journal, journal_lock);
  return done;
}

// Worker threads that each take whole files from a queue. Files that may
// reach the same file never run at once; with in_order, files are put in
// place in list order and none after a failure, yet no worker waits for that. Hand-offs are
// batched: an idle worker is woken only when there is work, and the caller sleeps until half the
// files in hand are done, so small pages do not cost a switch each.
class Workers {
 public:
  Workers(int threads, bool in_order, bool keep_text, UndoJournal* journal)
      : limit_(static_cast<std::size_t>(threads) * 8),
        in_order_(in_order),
        keep_text_(keep_text),
        journal_(journal) {
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
  }

  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Waits until a file reaching keys may be handed on: few enough files in
  // hand, and none of them sharing a key. Meanwhile done files go to take.
  template <typename Take>
  void WaitForRoom(const std::vector<std::string>& keys, Take take) {
    std::unique_lock lock(mutex_);
    for (;;) {
      TakeFinished(lock, take);
      const bool conflict = SharesKey(keys);
      if (in_hand_ < limit_ && !conflict) return;
      Sleep(lock, conflict);
    }
  }

  void Submit(FileJob job) {
    const std::lock_guard lock(mutex_);
    busy_keys_.insert(job.keys.begin(), job.keys.end());
    ++in_hand_;
    queue_.push_back(std::move(job));
    if (idle_ > 0) work_.notify_one();
  }

  // Waits for every file handed on, taking each as it is done.
  template <typename Take>
  void Finish(Take take) {
    std::unique_lock lock(mutex_);
    for (;;) {
      TakeFinished(lock, take);
      if (in_hand_ == 0) return;
      Sleep(lock, true);
    }
  }

 private:
  bool SharesKey(const std::vector<std::string>& keys) const {
    for (const std::string& key : keys) {
      if (busy_keys_.count(key) != 0) return true;
    }
    return false;
  }

  // The caller sleeps until the next file is done (each_file), or until at
  // most half the files in hand are left undone.
  void Sleep(std::unique_lock<std::mutex>& lock, bool each_file) {
    caller_waits_ = true;
    wake_each_ = each_file;
    caller_cv_.wait(lock);
    caller_waits_ = false;
  }

  // Hands the done files to take, the lock released meanwhile.
  template <typename Take>
  void TakeFinished(std::unique_lock<std::mutex>& lock, Take take) {
    while (!finished_.empty()) {
      std::vector<std::pair<std::size_t, FileDone>> batch;
      batch.swap(finished_);
      in_hand_ -= batch.size();
      lock.unlock();
      for (auto& [index, done] : batch) take(index, std::move(done));
      lock.lock();
    }
  }

  // A file prepared, waiting for every earlier one to be done (in_order).
  struct Parked {
    FileJob job;
    FileDone done;
    platform::PendingReplace pending;
    std::string written;
  };

  void Work() {
    Document doc;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (queue_.empty()) {
        if (closing_) return;
        ++idle_;
        work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        --idle_;
        continue;
      }
      FileJob job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (in_order_) {
        Parked parked{std::move(job), {}, {}, {}};
        parked.done = Prepare(parked.job, doc, parked.pending, journal_ != nullptr);
        if (parked.done.loaded) parked.written = doc.Release();
        lock.lock();
        if (parked.pending.Empty()) {
          if (keep_text_) parked.done.text = std::move(parked.written);
          Finished(parked.job, std::move(parked.done));
        } else {
          const std::size_t index = parked.job.index;
          parked_.emplace(index, std::move(parked));
        }
        PutParked(lock);
      } else {
        FileDone done = WorkOn(job, doc, journal_, journal_lock_);
        if (keep_text_ && done.loaded) done.text = doc.Release();
        lock.lock();
        Finished(job, std::move(done));
      }
    }
  }

  // Puts the parked files in place in list order, once every earlier file is
  // done, on whichever thread finds one ready: none waits for its turn. None
  // after a failure is put in place. Called with the lock held.
  void PutParked(std::unique_lock<std::mutex>& lock) {
    if (putting_) return;
    putting_ = true;
    for (auto next = parked_.find(next_undone_); next != parked_.end();
         next = parked_.find(next_undone_)) {
      Parked parked = std::move(next->second);
      parked_.erase(next);
      const bool may_put = first_failure_ > parked.job.index;
      lock.unlock();
      if (may_put) {
        Put(parked.job, parked.done, parked.pending, parked.written, journal_, journal_lock_);
      } else {
        parked.done.dropped = true;
        parked.pending = {};
      }
      if (keep_text_) parked.done.text = std::move(parked.written);
      lock.lock();
      Finished(parked.job, std::move(parked.done));
    }
    putting_ = false;
  }

  // Records job as done. Called with the lock held.
  void Finished(const FileJob& job, FileDone done) {
    for (const std::string& key : job.keys) busy_keys_.erase(busy_keys_.find(key));
    if (done.report.failed) first_failure_ = std::min(first_failure_, job.index);
    if (done_flags_.size() <= job.index) done_flags_.resize(job.index + 1, false);
    done_flags_[job.index] = true;
    while (next_undone_ < done_flags_.size() && done_flags_[next_undone_]) ++next_undone_;
    finished_.emplace_back(job.index, std::move(done));
    const std::size_t undone = in_hand_ - finished_.size();
    if (caller_waits_ && (wake_each_ || undone <= limit_ / 2)) caller_cv_.notify_one();
  }

  const std::size_t limit_;
  const bool in_order_;
  const bool keep_text_;
  UndoJournal* const journal_;
  std::mutex journal_lock_;
  std::mutex mutex_;
  std::condition_variable work_;       // workers wait for files
  std::condition_variable caller_cv_;  // the calling thread waits for done files
  std::deque<FileJob> queue_;
  std::multiset<std::string> busy_keys_;
  std::vector<std::pair<std::size_t, FileDone>> finished_;
  std::map<std::size_t, Parked> parked_;
  bool putting_ = false;  // a thread is putting parked files in place
  std::vector<bool> done_flags_;
  std::size_t next_undone_ = 0;
  std::size_t first_failure_ = static_cast<std::size_t>(-1);
  std::size_t in_hand_ = 0;  // handed on and not yet taken back
  int idle_ = 0;
  bool caller_waits_ = false;
  bool wake_each_ = false;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// The done files, reported in list order on the calling thread.
class Reports {
 public:
  Reports(const BatchSteps& steps, Document& doc, bool carried_text, bool stop_at_error,
          MovedFiles& moved, const std::vector<std::string>& paths)
      : steps_(steps),
        doc_(doc),
        carried_text_(carried_text),
        stop_at_error_(stop_at_error),
        moved_(moved),
        paths_(paths) {}

  // Takes file index as done; reports every file whose turn has come.
  void Take(std::size_t index, FileDone done) {
    if (done.put_in_place && done.report.result.saved_path != paths_[index]) {
      moved_.Record(paths_[index], done.report.result.saved_path);
    }
    waiting_.emplace(index, std::move(done));
    for (auto next = waiting_.find(next_); next != waiting_.end(); next = waiting_.find(next_)) {
      Report(next_, next->second);
      waiting_.erase(next);
      ++next_;
    }
  }

  bool Failed() const { return failed_; }
  std::size_t Reported() const { return reported_; }

 private:
  void Report(std::size_t index, FileDone& done) {
    if (done.dropped || (stop_at_error_ && failed_)) return;
    failed_ = failed_ || done.report.failed;
    if (done.loaded && steps_.loaded) {
      // From a worker the text comes with the report; run here, it is in doc_.
      if (carried_text_) doc_.Replace(std::move(done.text));
      steps_.loaded(index);
    }
    steps_.done(index, done.report);
    ++reported_;
  }

  const BatchSteps& steps_;
  Document& doc_;
  const bool carried_text_;
  const bool stop_at_error_;
  MovedFiles& moved_;
  const std::vector<std::string>& paths_;
  std::map<std::size_t, FileDone> waiting_;
  std::size_t next_ = 0;
  bool failed_ = false;
  std::size_t reported_ = 0;
};

}  // namespace

void NoteFailure(const std::exception& error, FileReport& report) {
  report.failed = true;
  report.error = error.what();
  if (const auto* file_error = dynamic_cast<const platform::FileError*>(&error)) {
    report.reason = file_error->reason();
    report.fault = file_error->fault();
    report.error_path = file_error->path();
  }
}

std::size_t RunBatch(const BatchSteps& steps, Document& doc, int jobs, bool stop_at_error) {
  const bool threaded = jobs > 1 && steps.count > 1;
  FolderKeys folder_keys;
  MovedFiles moved(folder_keys);
  std::vector<std::string> paths;  // each entry's path as handed on
  Reports reports(steps, doc, threaded, stop_at_error, moved, paths);
  std::optional<Workers> workers;
  if (threaded)
    workers.emplace(jobs, stop_at_error, static_cast<bool>(steps.loaded), steps.journal);
  std::mutex journal_lock;
  const auto take = [&](std::size_t index, FileDone done) { reports.Take(index, std::move(done)); };
  for (std::size_t i = 0; i < steps.count; ++i) {
    if (stop_at_error && reports.Failed()) break;
    if (!steps.before(i)) break;
    FileJob job;
    job.index = i;
    job.path = steps.path(i);
    job.settings = steps.settings(i);
    if (workers) {
      job.keys = folder_keys.ConflictKeys(job.path);
      workers->WaitForRoom(job.keys, take);
      if (stop_at_error && reports.Failed()) break;
    }
    // Once an earlier entry's rename is done, this one follows it.
    job.path = moved.Follow(job.path);
    paths.push_back(job.path);
    if (workers) {
      workers->Submit(std::move(job));
    } else {
      take(i, WorkOn(job, doc, steps.journal, journal_lock));
    }
  }
  if (workers) workers->Finish(take);
  return reports.Reported();
}

std::size_t RecodeFiles(const std::vector<std::string>& files, const RecodeSettings& settings,
                        int jobs, const std::function<bool()>& stop,
                        const std::function<void(std::size_t, const FileReport&)>& report,
                        UndoJournal* journal) {
  BatchSteps steps;
  steps.count = files.size();
  steps.path = [&](std::size_t i) { return files[i]; };
  steps.before = [&](std::size_t) { return !(stop && stop()); };
  steps.settings = [&](std::size_t) { return settings; };
  steps.done = report;
  steps.journal = journal;
  Document doc;
  return RunBatch(steps, doc, jobs, false);
}

}  // namespace convert
