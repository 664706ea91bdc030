// Work on a list spread over worker threads, its results taken in list order
// on the calling thread: for reading pages (a check) or putting them back (an
// undo), where each item stands alone and only the report keeps the list's
// order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// Items handed to RunInOrder while it runs, by a thread of their own: how
// many there are so far, and whether that is all.
class ItemFeed {
 public:
  ItemFeed() = default;
  // A feed of count items, all there from the start.
  explicit ItemFeed(std::size_t count) : count_(count), finished_(true) {}
  // More items, the next indexes: a few at a time, as each wakes every
  // waiting worker.
  void Add(std::size_t more) {
    {
      std::lock_guard lock(mutex_);
      count_ += more;
    }
    arrived_.notify_all();
  }
  // No item comes after those added.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    arrived_.notify_all();
  }
  // Waits until item i is there (true) or none comes after those there (false).
  bool WaitFor(std::size_t i) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return i < count_ || finished_; });
    return i < count_;
  }
  // How many items there are, once all are there.
  std::optional<std::size_t> Final() {
    std::lock_guard lock(mutex_);
    return finished_ ? std::optional<std::size_t>(count_) : std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t count_ = 0;
  bool finished_ = false;
};

// Runs work(i, worker) for each item i of feed, from 0 on, on up to threads
// workers (worker numbered from 0, for state a worker keeps from item to item),
// and take(i, result) on the calling thread for each in turn. stop() is asked
// on the calling thread before anything starts and before each item is taken:
// once it says so no further item starts, and those already started are
// finished and taken. At most a few items a worker are in hand at once, so
// memory stays flat however long the list. What work throws is thrown on the
// calling thread in that item's turn, once no other item is in hand; so is
// what take throws. Returns how many items were taken.
template <class Result>
std::size_t RunInOrder(ItemFeed& feed, int threads,
                       const std::function<Result(std::size_t, int)>& work,
                       const std::function<void(std::size_t, Result&&)>& take,
                       const std::function<bool()>& stop) {
  if (stop()) return 0;
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool filled = false;
  };
  const std::optional<std::size_t> known = feed.Final();
  const std::size_t workers = std::max<std::size_t>(
      std::min<std::size_t>(static_cast<std::size_t>(threads), known.value_or(threads)), 1);
  const std::size_t window = workers * 16;
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable room;   // workers wait for room in the window
  std::condition_variable ready;  // the caller waits for the next result
  std::size_t next = 0;           // the next item to start
  std::size_t taken = 0;          // items taken so far
  bool stopping = false;
  bool ended = false;  // a worker found the feed's end
  // The caller is woken for a few results at once and then takes all that are
  // in: woken for each, it cost two switches of threads an item.
  constexpr std::size_t kHandedTogether = 16;
  const auto results_ready = [&] {
    if (!slots[taken % window].filled) return false;
    if (stopping || ended) return true;
    std::size_t run = 1;
    while (run < kHandedTogether && taken + run < next && slots[(taken + run) % window].filled)
      ++run;
    return run == kHandedTogether || taken + run == next;
  };
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&, w] {
      std::unique_lock lock(mutex);
      for (;;) {
        room.wait(lock, [&] { return stopping || ended || next < taken + window; });
        if (stopping || ended) return;
        const std::size_t i = next++;
        lock.unlock();
        if (!feed.WaitFor(i)) {
          lock.lock();
          ended = true;  // i and those after it never come
          room.notify_all();
          ready.notify_one();
          return;
        }
        Slot slot;
        try {
          slot.result.emplace(work(i, static_cast<int>(w)));
        } catch (...) {
          slot.failure = std::current_exception();
        }
        slot.filled = true;
        lock.lock();
        slots[i % window] = std::move(slot);
        if (results_ready()) {
          // Told with the lock let go, or the caller wakes only to wait for it.
          lock.unlock();
          ready.notify_one();
          lock.lock();
        }
      }
    });
  }
  const auto stop_workers = [&](std::unique_lock<std::mutex>& lock) {
    stopping = true;
    lock.unlock();
    room.notify_all();
    for (std::thread& thread : pool) thread.join();
    pool.clear();
    lock.lock();
  };
  std::unique_lock lock(mutex);
  try {
    for (;;) {
      lock.unlock();
      const bool more = feed.WaitFor(taken);
      lock.lock();
      if (!more) break;
      if (!stopping) {
        lock.unlock();
        const bool stop_now = stop();
        lock.lock();
        if (stop_now) stop_workers(lock);
      }
      if (stopping && taken >= next) break;
      if (!slots[taken % window].filled) ready.wait(lock, results_ready);
      Slot slot = std::move(slots[taken % window]);
      slots[taken % window] = Slot{};
      if (slot.failure) {
        if (!stopping) stop_workers(lock);
        std::rethrow_exception(slot.failure);
      }
      lock.unlock();
      take(taken, std::move(*slot.result));
      lock.lock();
      ++taken;
      room.notify_all();
    }
  } catch (...) {
    if (!pool.empty()) stop_workers(lock);
    throw;
  }
  if (!pool.empty()) stop_workers(lock);
  return taken;
}

// The same for items 0 to count - 1; one thread runs everything on the
// calling thread.
template <class Result>
std::size_t RunInOrder(std::size_t count, int threads,
                       const std::function<Result(std::size_t, int)>& work,
                       const std::function<void(std::size_t, Result&&)>& take,
                       const std::function<bool()>& stop) {
  if (threads <= 1 || count <= 1) {
    std::size_t i = 0;
    for (; i < count && !stop(); ++i) take(i, work(i, 0));
    return i;
  }
  ItemFeed feed(count);
  return RunInOrder<Result>(feed, threads, work, take, stop);
}

}  // namespace platform
