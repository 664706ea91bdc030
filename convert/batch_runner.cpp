#include "convert/batch_runner.h"

#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "convert/file_work.h"
#include "convert/worker_pool.h"
#include "platform/cores.h"
#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/page_lock.h"
#include "platform/paths.h"

namespace convert {

int DefaultJobs() {
  return platform::UsableCores() > 1 ? 8 : 4;
}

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

// The done files, reported in list order on the calling thread.
class Reports {
 public:
  Reports(const BatchSteps& steps, Document& doc, bool carried_text, bool stop_at_error,
          MovedFiles& moved, std::unordered_map<std::size_t, std::string>& paths)
      : steps_(steps),
        doc_(doc),
        carried_text_(carried_text),
        stop_at_error_(stop_at_error),
        moved_(moved),
        paths_(paths) {}

  // Takes file index as done; reports every file whose turn has come.
  void Take(std::size_t index, FileDone done) {
    const auto path = paths_.find(index);
    if (done.put_in_place && done.report.result.saved_path != path->second) {
      moved_.Record(path->second, done.report.result.saved_path);
    }
    paths_.erase(path);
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
    failed_ = failed_ || EndsRun(done.report);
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
  std::unordered_map<std::size_t, std::string>& paths_;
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
  // One job is one worker too: the pool puts its files in place in groups.
  const bool threaded = jobs >= 1 && steps.count > 1;
  FolderKeys folder_keys;
  MovedFiles moved(folder_keys);
  // The path each entry in hand was handed on under, until it is done.
  std::unordered_map<std::size_t, std::string> paths;
  Reports reports(steps, doc, threaded, stop_at_error, moved, paths);
  std::optional<WorkerPool> workers;
  if (threaded)
    workers.emplace(jobs, stop_at_error, static_cast<bool>(steps.loaded), steps.journal);
  std::mutex journal_lock;
  const WorkerPool::Take take = [&](std::size_t index, FileDone done) {
    reports.Take(index, std::move(done));
  };
  for (std::size_t i = 0; i < steps.count; ++i) {
    if (stop_at_error && reports.Failed()) break;
    if (!steps.before(i)) break;
    FileJob job;
    job.index = i;
    job.path = steps.path(i);
    job.options = steps.options(i);
    job.plan = steps.plan;
    if (workers) {
      job.keys = folder_keys.ConflictKeys(job.path);
      workers->WaitForRoom(job.keys, take);
      if (stop_at_error && reports.Failed()) break;
    }
    // Once an earlier entry's rename is done, this one follows it.
    job.path = moved.Follow(job.path);
    paths.emplace(i, job.path);
    if (workers) {
      workers->Submit(std::move(job));
    } else {
      take(i, WorkOn(job, doc, steps.journal, journal_lock));
    }
  }
  if (workers) workers->Finish(take);
  return reports.Reported();
}

std::size_t RecodeFiles(std::size_t count, const std::function<std::string(std::size_t)>& path,
                        const RunOptions& options, int jobs, const std::function<bool()>& stop,
                        const std::function<void(std::size_t, const FileReport&)>& report,
                        UndoJournal* journal, const RunPlan* plan) {
  BatchSteps steps;
  steps.count = count;
  steps.path = path;
  steps.before = [&](std::size_t) { return !(stop && stop()); };
  steps.options = [&](std::size_t) { return options; };
  steps.plan = plan;
  steps.done = report;
  steps.journal = journal;
  Document doc;
  return RunBatch(steps, doc, jobs, false);
}

std::size_t RecodeFiles(const std::vector<std::string>& files, const RunOptions& options, int jobs,
                        const std::function<bool()>& stop,
                        const std::function<void(std::size_t, const FileReport&)>& report,
                        UndoJournal* journal, const RunPlan* plan) {
  return RecodeFiles(
      files.size(), [&](std::size_t i) { return files[i]; }, options, jobs, stop, report, journal,
      plan);
}

}  // namespace convert
