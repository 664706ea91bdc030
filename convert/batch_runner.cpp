#include "convert/batch_runner.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/file_identity.h"
#include "platform/paths.h"

namespace convert {
namespace {

FileReport Process(const std::string& path, const RecodeSettings& settings, Document& doc) {
  FileReport report;
  try {
    report.result = RecodeFile(path, settings, doc);
  } catch (const std::exception& error) {
    report.failed = true;
    report.error = error.what();
  }
  return report;
}

std::string IdentityKey(const platform::FileIdentity& id) {
  return std::to_string(id.device) + ':' + std::to_string(id.inode);
}

// For each entry, the latest earlier entries that may reach the same file: one
// sharing its file, one sharing its lower-cased name in the same folder.
std::vector<std::vector<std::size_t>> EarlierConflicts(const std::vector<std::string>& files) {
  std::vector<std::vector<std::size_t>> conflicts(files.size());
  std::unordered_map<std::string, std::size_t> last;
  std::unordered_map<std::string, std::string> folder_keys;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string folder = platform::FolderPart(files[i]);
    auto [folder_key, fresh] = folder_keys.try_emplace(folder);
    if (fresh) {
      const auto id = platform::IdentityOf(folder);
      folder_key->second = id ? IdentityKey(*id) : "?" + folder;
    }
    std::string keys[2] = {folder_key->second + '/' + LowerCasedPath(platform::NamePart(files[i])),
                           {}};
    if (const auto id = platform::IdentityOf(files[i])) keys[1] = '#' + IdentityKey(*id);
    for (std::string& key : keys) {
      if (key.empty()) continue;
      auto [it, added] = last.try_emplace(std::move(key), i);
      if (!added) {
        conflicts[i].push_back(it->second);
        it->second = i;
      }
    }
  }
  return conflicts;
}

class ParallelRun {
 public:
  ParallelRun(const std::vector<std::string>& files, const RecodeSettings& settings, int jobs,
              const std::function<bool()>& stop)
      : files_(files),
        settings_(settings),
        stop_(stop),
        conflicts_(EarlierConflicts(files)),
        reports_(files.size()),
        ahead_(static_cast<std::size_t>(jobs) * 4) {
    for (int j = 0; j < jobs; ++j) workers_.emplace_back([this] { Work(); });
  }

  ~ParallelRun() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  std::size_t Report(const std::function<void(std::size_t, const FileReport&)>& report) {
    std::size_t i = 0;
    for (; i < files_.size(); ++i) {
      std::unique_lock lock(mutex_);
      CheckStop();
      if (stopping_ && i >= next_) break;
      changed_.wait(lock, [&] { return reports_[i].has_value(); });
      const FileReport done = std::move(*reports_[i]);
      reports_[i].reset();
      reported_ = i + 1;
      lock.unlock();
      changed_.notify_all();
      report(i, done);
    }
    return i;
  }

 private:
  // Called with the lock held.
  void CheckStop() {
    if (!stopping_ && stop_ && stop_()) stopping_ = true;
  }

  void Work() {
    Document doc;
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(
          lock, [&] { return stopping_ || next_ == files_.size() || next_ < reported_ + ahead_; });
      CheckStop();
      if (stopping_ || next_ == files_.size()) return;
      const std::size_t i = next_++;
      changed_.wait(lock, [&] {
        for (std::size_t earlier : conflicts_[i]) {
          if (earlier >= reported_ && !reports_[earlier]) return false;
        }
        return true;
      });
      lock.unlock();
      FileReport done = Process(files_[i], settings_, doc);
      lock.lock();
      reports_[i] = std::move(done);
      lock.unlock();
      changed_.notify_all();
    }
  }

  const std::vector<std::string>& files_;
  const RecodeSettings settings_;
  const std::function<bool()>& stop_;
  const std::vector<std::vector<std::size_t>> conflicts_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<FileReport>> reports_;
  const std::size_t ahead_;  // how far past the last reported file work may run
  std::size_t next_ = 0;
  std::size_t reported_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::size_t RecodeFiles(const std::vector<std::string>& files, const RecodeSettings& settings,
                        int jobs, const std::function<bool()>& stop,
                        const std::function<void(std::size_t, const FileReport&)>& report) {
  if (jobs <= 1 || files.size() <= 1) {
    Document doc;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (stop && stop()) return i;
      report(i, Process(files[i], settings, doc));
    }
    return files.size();
  }
  ParallelRun run(files, settings, jobs, stop);
  return run.Report(report);
}

}  // namespace convert
