// The async runtime: a shared worker pool, started on first use, for detached tasks; and a
// blocking pool whose jobs can be awaited. Safe to call from any thread.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvel::runtime {

// Runs `task` on a worker thread; nobody waits for it. An exception escaping it is caught and
// logged with one line on standard error.
void spawn(std::function<void()> task);

// Queues `job` on the blocking pool.
void spawn_blocking_raw(std::function<void()> job);

// The outcome of awaiting a blocking job: its value, or "the job failed" (it threw, or it was
// dropped before it ran).
template <class T>
class JoinResult {
 public:
  static JoinResult success(T value) { return JoinResult(std::move(value)); }
  static JoinResult failed() { return JoinResult(); }
  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }

 private:
  JoinResult() = default;
  explicit JoinResult(T value) : value_(std::move(value)) {}
  std::optional<T> value_;
};

// A job without a value: only whether it ran to its end.
template <>
class JoinResult<void> {
 public:
  static JoinResult success() { return JoinResult(true); }
  static JoinResult failed() { return JoinResult(false); }
  bool ok() const { return ok_; }

 private:
  explicit JoinResult(bool ok) : ok_(ok) {}
  bool ok_;
};

template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::future<T> future) : future_(std::move(future)) {}
  // Blocks until the job has ended.
  JoinResult<T> join() {
    try {
      if constexpr (std::is_void_v<T>) {
        future_.get();
        return JoinResult<T>::success();
      } else {
        return JoinResult<T>::success(future_.get());
      }
    } catch (...) {
      return JoinResult<T>::failed();
    }
  }

 private:
  std::future<T> future_;
};

// Queues `job` on the blocking pool; join() on the handle waits for it. A job that throws, or that
// is dropped because no thread could take it, joins as failed.
template <class F>
auto spawn_blocking(F job) -> JoinHandle<decltype(job())> {
  using T = decltype(job());
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
  auto future = task->get_future();
  spawn_blocking_raw([task] { (*task)(); });
  return JoinHandle<T>(std::move(future));
}

}  // namespace orvel::runtime
