#include "convert/batch_runner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/paths.h"

namespace convert {
namespace {

std::string IdentityKey(const platform::FileIdentity& id) {
  return std::to_string(id.device) + ':' + std::to_string(id.inode);
}

void NoteFailure(const std::exception& error, FileReport& report) {
  report.failed = true;
  report.error = error.what();
  if (const auto* file_error = dynamic_cast<const platform::FileError*>(&error)) {
    report.reason = file_error->reason();
  }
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

// Puts prepared files in place on worker threads.
class Committer {
 public:
  explicit Committer(int threads) : limit_(static_cast<std::size_t>(threads) * 2) {
    for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
  }

  ~Committer() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  // Blocks while the queue is full or a commit in flight shares a key.
  void WaitFor(const std::vector<std::string>& keys) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      if (in_flight_ >= limit_) return false;
      for (const std::string& key : keys) {
        if (busy_keys_.count(key) != 0) return false;
      }
      return true;
    });
  }

  void Submit(std::size_t index, std::vector<std::string> keys, platform::PendingReplace pending) {
    {
      const std::lock_guard lock(mutex_);
      busy_keys_.insert(keys.begin(), keys.end());
      ++in_flight_;
      queue_.push_back({index, std::move(keys), std::move(pending)});
    }
    changed_.notify_all();
  }

  // How the commit of index went (not failed when it went well), waiting for
  // it when wait is true; nothing while it is not done.
  std::optional<FileReport> Result(std::size_t index, bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) changed_.wait(lock, [&] { return finished_.count(index) != 0; });
    const auto found = finished_.find(index);
    if (found == finished_.end()) return std::nullopt;
    FileReport outcome = std::move(found->second);
    finished_.erase(found);
    return outcome;
  }

 private:
  struct Job {
    std::size_t index;
    std::vector<std::string> keys;
    platform::PendingReplace pending;
  };

  void Work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      FileReport outcome;
      try {
        job.pending.Commit();
      } catch (const std::exception& failure) {
        NoteFailure(failure, outcome);
      }
      lock.lock();
      for (const std::string& key : job.keys) busy_keys_.erase(busy_keys_.find(key));
      --in_flight_;
      finished_.emplace(job.index, std::move(outcome));
      lock.unlock();
      changed_.notify_all();
    }
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  std::multiset<std::string> busy_keys_;
  std::unordered_map<std::size_t, FileReport> finished_;
  std::size_t in_flight_ = 0;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

// The files started and not yet reported, in list order.
class ReportQueue {
 public:
  ReportQueue(const BatchSteps& steps, Committer* committer)
      : steps_(steps), committer_(committer) {}

  void Add(std::size_t index, FileReport report, bool committing) {
    entries_.push_back({index, std::move(report), committing});
  }

  // Reports the entries at the front that are done, or all of them with wait.
  void Flush(bool wait) {
    while (!entries_.empty()) {
      Entry& entry = entries_.front();
      if (entry.committing) {
        std::optional<FileReport> outcome = committer_->Result(entry.index, wait);
        if (!outcome) return;
        if (outcome->failed) {
          entry.report.failed = true;
          entry.report.error = std::move(outcome->error);
          entry.report.reason = std::move(outcome->reason);
        }
      }
      failed_ = failed_ || entry.report.failed;
      steps_.done(entry.index, entry.report);
      ++reported_;
      entries_.pop_front();
    }
  }

  bool Failed() const { return failed_; }
  std::size_t Reported() const { return reported_; }

 private:
  struct Entry {
    std::size_t index;
    FileReport report;
    bool committing;
  };
  const BatchSteps& steps_;
  Committer* const committer_;
  std::deque<Entry> entries_;
  bool failed_ = false;
  std::size_t reported_ = 0;
};

}  // namespace

std::size_t RunBatch(const BatchSteps& steps, Document& doc, int jobs, bool stop_at_error) {
  std::optional<Committer> committer;
  if (jobs > 1 && steps.count > 1) committer.emplace(jobs);
  FolderKeys folder_keys;
  MovedFiles moved(folder_keys);
  ReportQueue reports(steps, committer ? &*committer : nullptr);
  for (std::size_t i = 0; i < steps.count; ++i) {
    reports.Flush(false);
    if (stop_at_error && reports.Failed()) break;
    if (!steps.before(i)) break;
    std::string path = steps.path(i);
    const RecodeSettings settings = steps.settings(i);
    std::vector<std::string> keys;
    if (committer) {
      keys = folder_keys.ConflictKeys(path);
      committer->WaitFor(keys);
    }
    // Once an earlier entry's rename is done, this one follows it.
    path = moved.Follow(path);
    FileReport report;
    bool committing = false;
    try {
      const SkipReason reason = LoadPage(path, doc);
      if (reason != SkipReason::kNone) {
        report.result = {Outcome::kSkipped, reason, {}};
      } else {
        if (steps.loaded) steps.loaded(i);
        PreparedSave prepared = PrepareSave(path, settings, doc);
        report.result = std::move(prepared.result);
        if (steps.journal != nullptr && !prepared.pending.Empty()) {
          steps.journal->Record(path, report.result.saved_path, doc.Text());
        }
        if (!prepared.pending.Empty() && report.result.saved_path != path) {
          moved.Record(path, report.result.saved_path);
        }
        if (committer && !prepared.pending.Empty()) {
          committer->Submit(i, std::move(keys), std::move(prepared.pending));
          committing = true;
        } else {
          prepared.pending.Commit();
        }
      }
    } catch (const std::exception& error) {
      NoteFailure(error, report);
    }
    const bool failed = report.failed;
    reports.Add(i, std::move(report), committing);
    if (stop_at_error && failed) break;
  }
  reports.Flush(true);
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
