#include "platform/in_order_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Work = std::function<std::size_t(std::size_t, int)>;
using Take = std::function<void(std::size_t, std::size_t&&)>;

const Work kSquare = [](std::size_t i, int) { return i * i; };

// Every item taken once, in order, with its own result: counts below, at and
// past the handful a caller is woken for, items that take uneven time.
TEST(InOrderPool, TakesEveryItemInOrder) {
  for (const std::size_t count : {0, 1, 2, 7, 15, 16, 17, 33, 1000}) {
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << count << " items, " << threads << " threads");
      std::vector<std::size_t> seen;
      const Work uneven = [](std::size_t i, int) {
        if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return i * i;
      };
      const std::size_t taken = platform::RunInOrder<std::size_t>(
          count, threads, uneven,
          [&](std::size_t i, std::size_t&& result) {
            EXPECT_EQ(i, seen.size());
            EXPECT_EQ(result, i * i);
            seen.push_back(i);
          },
          [] { return false; });
      EXPECT_EQ(taken, count);
      EXPECT_EQ(seen.size(), count);
    }
  }
}

// Items told a few at a time, with pauses, by a thread of their own: those
// there are taken while the rest is awaited, and the end is found whatever the
// count.
TEST(InOrderPool, TakesAFeedAsItArrives) {
  for (const std::size_t count : {0, 5, 40}) {
    SCOPED_TRACE(count);
    platform::ItemFeed feed;
    std::thread teller([&] {
      for (std::size_t told = 0; told < count;) {
        const std::size_t more = std::min<std::size_t>(3, count - told);
        feed.Add(more);
        told += more;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      feed.Finish();
    });
    std::vector<std::size_t> seen;
    const std::size_t taken = platform::RunInOrder<std::size_t>(
        feed, 4, kSquare,
        [&](std::size_t i, std::size_t&& result) {
          EXPECT_EQ(result, i * i);
          seen.push_back(i);
        },
        [] { return false; });
    teller.join();
    EXPECT_EQ(taken, count);
    ASSERT_EQ(seen.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i], i);
  }
}

// What an item's work throws reaches the caller in that item's turn, after
// every earlier item; a stop ends the taking soon after it is asked.
TEST(InOrderPool, FailureAndStopComeInTurn) {
  std::vector<std::size_t> seen;
  const Take note = [&](std::size_t i, std::size_t&&) { seen.push_back(i); };
  EXPECT_THROW(platform::RunInOrder<std::size_t>(
                   100, 4,
                   [](std::size_t i, int) -> std::size_t {
                     if (i == 37) throw std::runtime_error("item 37");
                     return i;
                   },
                   note, [] { return false; }),
               std::runtime_error);
  ASSERT_EQ(seen.size(), 37u);
  EXPECT_EQ(seen.back(), 36u);

  // Items already started when the stop is asked are still finished and taken
  // (a few a worker at most); none starts after.
  seen.clear();
  const std::size_t taken =
      platform::RunInOrder<std::size_t>(1000, 4, kSquare, note, [&] { return seen.size() >= 21; });
  EXPECT_GE(taken, 21u);
  EXPECT_LE(taken, 21u + 4 * 16);
  ASSERT_EQ(seen.size(), taken);
  for (std::size_t i = 0; i < taken; ++i) EXPECT_EQ(seen[i], i);
}

}  // namespace
