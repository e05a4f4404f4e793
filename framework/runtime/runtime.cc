#include "framework/runtime/runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvel::runtime {

namespace {

void run_logged(const std::function<void()>& task, const char* pool) noexcept {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "runtime: a %s task failed: %s\n", pool, e.what());
  } catch (...) {
    std::fprintf(stderr, "runtime: a %s task failed\n", pool);
  }
}

// A fixed set of threads, started when the first task arrives, for short tasks that nobody awaits.
class WorkerPool {
 public:
  void submit(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    start_locked();
    if (started_ == 0) {
      // Not one thread could be made; the task cannot run anywhere.
      std::fprintf(stderr, "runtime: no worker thread could be started; a task is dropped\n");
      return;
    }
    queue_.push_back(std::move(task));
    work_cv_.notify_one();
  }

 private:
  void start_locked() {
    if (tried_) return;
    tried_ = true;
    unsigned wanted = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < wanted; ++i) {
      try {
        std::thread([this] { run(); }).detach();
        ++started_;
      } catch (const std::system_error& e) {
        std::fprintf(stderr, "runtime: failed to spawn thread: %s\n", e.what());
        break;
      }
    }
  }

  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        work_cv_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      run_logged(task, "worker");
    }
  }

  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::deque<std::function<void()>> queue_;
  bool tried_ = false;
  unsigned started_ = 0;
};

// Threads for jobs that block (file locks, the credential store, HTTP). A thread is added whenever
// a job arrives and no thread is idle, up to kMaxThreads; a thread that finds no work for
// kIdleTimeout ends, so a burst leaves no threads behind.
class BlockingPool {
 public:
  static constexpr std::size_t kMaxThreads = 64;
  static constexpr std::chrono::seconds kIdleTimeout{10};

  void submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    if (idle_ < queue_.size() && threads_ < kMaxThreads) {
      try {
        std::thread([this] { run(); }).detach();
        ++threads_;
      } catch (const std::system_error& e) {
        std::fprintf(stderr, "runtime: failed to spawn thread: %s\n", e.what());
        if (threads_ == 0) {
          // Nothing will ever take the job. Dropping it lets an awaiting JoinHandle report a
          // failed job instead of waiting forever.
          queue_.pop_back();
          return;
        }
      }
    }
    work_cv_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool has_work = work_cv_.wait_for(lock, kIdleTimeout, [this] { return !queue_.empty(); });
      --idle_;
      if (!has_work) {
        --threads_;
        return;
      }
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_logged(job, "blocking");
      // The job's captures are released before the thread waits again.
      job = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

// Both pools live for the whole process and are never destroyed: their threads are detached and
// may still be running tasks while the process exits.
WorkerPool& worker_pool() {
  static auto* pool = new WorkerPool();
  return *pool;
}

BlockingPool& blocking_pool() {
  static auto* pool = new BlockingPool();
  return *pool;
}

}  // namespace

void spawn(std::function<void()> task) { worker_pool().submit(std::move(task)); }

void spawn_blocking_raw(std::function<void()> job) { blocking_pool().submit(std::move(job)); }

}  // namespace orvel::runtime
