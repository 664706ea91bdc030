// Work on a list spread over worker threads, its results taken in list order
// on the calling thread: for reading pages (a check, an undo), where each
// item stands alone and only the report must keep the list's order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace convert {

// Runs work(i, worker) for i from 0 to count - 1 on up to threads workers
// (worker numbered from 0, for state a worker keeps from item to item), and
// take(i, result) on the calling thread for each in turn. stop() is asked
// before each item is taken: once it says so no further item starts, and the
// items in hand are finished and dropped. At most a few items a worker are in
// hand at once, so memory stays flat however long the list. One thread runs
// everything on the calling thread. work must not throw. Returns how many
// items were taken.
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
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads), count);
  const std::size_t window = workers * 16;
  std::vector<std::optional<Result>> slots(window);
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
        Result result = work(i, static_cast<int>(w));
        lock.lock();
        slots[i % window] = std::move(result);
        if (i == taken) ready.notify_one();
      }
    });
  }
  {
    std::unique_lock lock(mutex);
    while (taken < count) {
      lock.unlock();
      const bool stop_now = stop();
      lock.lock();
      if (stop_now) break;
      ready.wait(lock, [&] { return slots[taken % window].has_value(); });
      Result result = std::move(*slots[taken % window]);
      slots[taken % window].reset();
      lock.unlock();
      take(taken, std::move(result));
      lock.lock();
      ++taken;
      room.notify_all();
    }
    stopping = true;
  }
  room.notify_all();
  for (std::thread& thread : pool) thread.join();
  return taken;
}

}  // namespace convert
