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

// Runs work(i, worker) for i from 0 to count - 1 on up to threads workers
// (worker numbered from 0, for state a worker keeps from item to item), and
// take(i, result) on the calling thread for each in turn. stop() is asked on
// the calling thread before anything starts and before each item is taken:
// once it says so no further item starts, and those already started are
// finished and taken. At most a few items a worker are in hand at once, so
// memory stays flat however long the list. What work throws is thrown on the
// calling thread in that item's turn, once no other item is in hand; so is
// what take throws. One thread runs everything on the calling thread.
// Returns how many items were taken.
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
  if (stop()) return 0;
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool filled = false;
  };
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads), count);
  const std::size_t window = workers * 16;
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable room;   // workers wait for room in the window
  std::condition_variable ready;  // the caller waits for the next result
  std::size_t next = 0;           // the next item to start
  std::size_t taken = 0;          // items taken so far
  bool stopping = false;
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&, w] {
      std::unique_lock lock(mutex);
      for (;;) {
        room.wait(lock, [&] { return stopping || next >= count || next < taken + window; });
        if (stopping || next >= count) return;
        const std::size_t i = next++;
        lock.unlock();
        Slot slot;
        try {
          slot.result.emplace(work(i, static_cast<int>(w)));
        } catch (...) {
          slot.failure = std::current_exception();
        }
        slot.filled = true;
        lock.lock();
        slots[i % window] = std::move(slot);
        if (i == taken) ready.notify_one();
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
    while (taken < count) {
      if (!stopping) {
        lock.unlock();
        const bool stop_now = stop();
        lock.lock();
        if (stop_now) stop_workers(lock);
      }
      if (stopping && taken >= next) break;
      ready.wait(lock, [&] { return slots[taken % window].filled; });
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

}  // namespace platform
