// Worker threads for the batch runner, each taking whole files.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "convert/file_work.h"

namespace convert {

// Worker threads that each take whole files from a queue. Files that may
// reach the same file never run at once. Files ready at about the same time are
// put in place together, sharing their flushes, by one worker while the others
// go on; with in_order, in list order and none after a failure, yet no worker
// waits for that. A group costs a flush of the journal and of each folder it
// touches whatever its size, so while work is queued the workers go on
// preparing until a group's worth of small files is parked. Hand-offs are
// batched: an idle worker is woken only when there is work, and the caller sleeps until half the
// files in hand are done, so small pages do not cost a switch each.
class WorkerPool {
 public:
  // Takes a done file on the calling thread.
  using Take = std::function<void(std::size_t, FileDone)>;

  WorkerPool(int threads, bool in_order, bool keep_text, UndoJournal* journal)
      : limit_(std::max(static_cast<std::size_t>(threads) * 8, 2 * kGroupFiles)),
        in_order_(in_order),
        keep_text_(keep_text),
        journal_(journal) {
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
  }

  ~WorkerPool() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Waits until a file reaching keys may be handed on: few enough files in
  // hand, and none of them sharing a key. Meanwhile done files go to take.
  void WaitForRoom(const std::vector<std::string>& keys, const Take& take) {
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
  void Finish(const Take& take) {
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
  void TakeFinished(std::unique_lock<std::mutex>& lock, const Take& take) {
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
    std::string written;    // when the caller shows it
    std::size_t bytes = 0;  // written to its temporary file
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
      Parked parked{std::move(job), {}, {}, {}};
      parked.done = Prepare(parked.job, doc, parked.pending, journal_ != nullptr);
      if (!parked.pending.Empty()) parked.bytes = doc.Text().size();
      // The text the caller shows (a file moved whole is written too, without
      // being loaded as a page). Else the text, in its temporary file and
      // hashed by now, stays with doc as room for the next page: a file in
      // hand holds no memory of its own, and the next page takes none fresh.
      if (keep_text_ && (parked.done.loaded || !parked.pending.Empty())) {
        parked.written = doc.Release();
      }
      lock.lock();
      if (parked.pending.Empty()) {
        if (keep_text_) parked.done.text = std::move(parked.written);
        Finished(parked.job, std::move(parked.done));
      } else {
        const std::size_t index = parked.job.index;
        parked_bytes_ += parked.bytes;
        parked_.emplace(index, std::move(parked));
      }
      PutParked(lock);
    }
  }

  // Puts the parked files in place (in_order: in list order, once every
  // earlier file is done) on whichever thread finds one ready: none waits for
  // its turn, and while one thread waits for the disk the others go on
  // converting. The files ready meanwhile go at once, sharing their flushes.
  // In order, none after a failure is put in place. Called with the lock held.
  void PutParked(std::unique_lock<std::mutex>& lock) {
    if (putting_) return;
    putting_ = true;
    for (;;) {
      if (!queue_.empty() && !GroupFull()) break;
      std::vector<Parked> group = TakeReadyRun();
      if (group.empty()) break;
      std::vector<PutItem> items;
      for (Parked& parked : group) {
        if (!in_order_ || first_failure_ > parked.job.index) {
          items.push_back({&parked.job, &parked.done, &parked.pending});
        } else {
          parked.done.dropped = true;
          parked.pending = {};
        }
      }
      lock.unlock();
      if (!items.empty()) {
        PutGroup(items, journal_, journal_lock_,
                 in_order_ ? GroupFailure::kEndsGroup : GroupFailure::kOnlyItsFile);
      }
      if (keep_text_) {
        for (Parked& parked : group) parked.done.text = std::move(parked.written);
      }
      lock.lock();
      for (Parked& parked : group) Finished(parked.job, std::move(parked.done));
    }
    putting_ = false;
  }

  // In order, the parked files from the first undone one on, up to the first
  // that is neither parked nor done; else every parked file. Called with the
  // lock held.
  std::vector<Parked> TakeReadyRun() {
    std::vector<Parked> run;
    if (!in_order_) {
      for (auto& [index, parked] : parked_) run.push_back(std::move(parked));
      parked_.clear();
      parked_bytes_ = 0;
      return run;
    }
    for (std::size_t index = next_undone_;; ++index) {
      const auto next = parked_.find(index);
      if (next != parked_.end()) {
        parked_bytes_ -= next->second.bytes;
        run.push_back(std::move(next->second));
        parked_.erase(next);
      } else if (index >= done_flags_.size() || !done_flags_[index]) {
        return run;
      }
    }
  }

  // Enough parked to be worth a group's flushes. Called with the lock held.
  bool GroupFull() const { return parked_.size() >= kGroupFiles || parked_bytes_ >= kGroupBytes; }

  // Records job as done. Called with the lock held.
  void Finished(const FileJob& job, FileDone done) {
    for (const std::string& key : job.keys) busy_keys_.erase(busy_keys_.find(key));
    if (EndsRun(done.report)) first_failure_ = std::min(first_failure_, job.index);
    if (done_flags_.size() <= job.index) done_flags_.resize(job.index + 1, false);
    done_flags_[job.index] = true;
    while (next_undone_ < done_flags_.size() && done_flags_[next_undone_]) ++next_undone_;
    finished_.emplace_back(job.index, std::move(done));
    const std::size_t undone = in_hand_ - finished_.size();
    if (caller_waits_ && (wake_each_ || undone <= limit_ / 2)) caller_cv_.notify_one();
  }

  // Small pages go 64 to a group (the journal's flushes and a folder's, about
  // five a group, then cost a tenth of a flush a page); large ones as many as
  // fill 8 MB, so that a megabyte's page is not put alone either.
  static constexpr std::size_t kGroupFiles = 64;
  static constexpr std::size_t kGroupBytes = std::size_t{8} << 20;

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
  std::size_t parked_bytes_ = 0;  // of the texts parked
  bool putting_ = false;          // a thread is putting parked files in place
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

}  // namespace convert
