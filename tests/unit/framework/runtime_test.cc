#include "framework/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvel::runtime {
namespace {

using namespace std::chrono_literals;

// Waits until `count` arrivals have been counted, or gives up after a generous deadline so that a
// broken pool fails the test instead of hanging it.
class Gate {
 public:
  explicit Gate(int count) : remaining_(count) {}
  void arrive() {
    std::lock_guard lock(mutex_);
    --remaining_;
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 20s, [this] { return remaining_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int remaining_;
};

TEST(RuntimeTest, DetachedTasksRunOffTheCallingThread) {
  constexpr int kTasks = 32;
  Gate gate(kTasks);
  std::atomic<int> on_caller{0};
  auto caller = std::this_thread::get_id();
  for (int i = 0; i < kTasks; ++i) {
    spawn([&] {
      if (std::this_thread::get_id() == caller) ++on_caller;
      gate.arrive();
    });
  }
  ASSERT_TRUE(gate.wait());
  EXPECT_EQ(on_caller.load(), 0);
}

TEST(RuntimeTest, ThrowingDetachedTaskDoesNotStopThePool) {
  spawn([] { throw std::runtime_error("boom"); });
  Gate gate(1);
  spawn([&] { gate.arrive(); });
  EXPECT_TRUE(gate.wait());
}

TEST(RuntimeTest, BlockingJobsJoinWithTheirValueOrAsFailed) {
  auto value = spawn_blocking([] { return std::string("ticket"); });
  auto thrown = spawn_blocking([]() -> int { throw std::runtime_error("store failed"); });
  auto no_value = spawn_blocking([] {});
  auto no_value_thrown = spawn_blocking([] { throw 7; });

  auto value_result = value.join();
  ASSERT_TRUE(value_result.ok());
  EXPECT_EQ(value_result.value(), "ticket");
  EXPECT_FALSE(thrown.join().ok());
  EXPECT_TRUE(no_value.join().ok());
  EXPECT_FALSE(no_value_thrown.join().ok());
}

// Each job waits until all of them have started, so the pool must run them side by side: it has to
// grow past the number of jobs already blocked instead of queueing behind them.
TEST(RuntimeTest, BlockingPoolGrowsForJobsThatWaitOnEachOther) {
  constexpr int kJobs = 12;
  Gate started(kJobs);
  std::vector<JoinHandle<bool>> handles;
  for (int i = 0; i < kJobs; ++i) {
    handles.push_back(spawn_blocking([&] {
      started.arrive();
      return started.wait();
    }));
  }
  for (auto& handle : handles) {
    auto result = handle.join();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value());
  }
}

// A detached task awaiting a blocking job is the shape of the sign-in commands.
TEST(RuntimeTest, DetachedTaskCanAwaitABlockingJob) {
  Gate done(1);
  std::atomic<int> seen{0};
  spawn([&] {
    auto result = spawn_blocking([] { return 41 + 1; }).join();
    seen = result.ok() ? result.value() : -1;
    done.arrive();
  });
  ASSERT_TRUE(done.wait());
  EXPECT_EQ(seen.load(), 42);
}

}  // namespace
}  // namespace orvel::runtime
