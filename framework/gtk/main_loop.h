// The one way onto the main loop. Work for GTK and WebKit objects is posted as a heap closure to
// the default main context; the closure is freed by the source's destroy notify whether or not it
// ran, so nothing it owns leaks and a waiting caller is always released.
#pragma once

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/result.h"

namespace orvel::framework {

bool on_main_thread();

namespace main_loop {

// The texts a caller gets when the loop can no longer run its work.
inline constexpr const char* kLoopEndedText = "the event loop has ended";
inline constexpr const char* kNotRunText = "the event loop ended before the operation ran";

// Marks the calling thread as the main thread: the one that initialises GTK and runs the loop.
void set_main_thread();

// Queues `fn` to run once on the main loop, after the caller returns (also when called on the main
// thread). Any thread. Returns false, and destroys `fn` unrun, once the loop has been closed.
bool post(std::function<void()> fn);

// Refuses further posts and discards the queued ones (their closures are destroyed unrun, which
// releases every waiting `call`). Main thread, after the loop has stopped.
void close();

// Runs `fn` on the main thread and gives its result. On the main thread it is called directly (a
// thread never waits on itself); elsewhere it is posted and the caller blocks until it has run, or
// gets an error when the loop ends first.
template <class T>
Result<T> call(std::function<Result<T>()> fn) {
  if (on_main_thread()) return fn();

  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::optional<Result<T>> result;
  };
  // Destroyed together with the posted closure, after it ran or when it is discarded: either way
  // the waiter below wakes up.
  struct Completion {
    explicit Completion(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    ~Completion() {
      {
        std::lock_guard lock(shared->mutex);
        shared->done = true;
      }
      shared->done_cv.notify_all();
    }
    std::shared_ptr<Shared> shared;
  };

  auto shared = std::make_shared<Shared>();
  auto completion = std::make_shared<Completion>(shared);
  bool posted = post([completion, fn = std::move(fn)]() {
    Result<T> result = fn();
    std::lock_guard lock(completion->shared->mutex);
    completion->shared->result.emplace(std::move(result));
  });
  completion.reset();
  if (!posted) return make_error(kLoopEndedText);

  std::unique_lock lock(shared->mutex);
  shared->done_cv.wait(lock, [&] { return shared->done; });
  if (!shared->result) return make_error(kNotRunText);
  return std::move(*shared->result);
}

// True once close() has run.
bool closed();

// Drives an operation that completes later on the main loop (a WebKit call with a completion
// callback). `start` runs on the main thread and must call `finish` exactly once, then or later,
// also on the main thread. Off the main thread the caller waits for `finish`; on the main thread
// the default context is iterated until `finish` has been called, so pending events, posted work
// and other callbacks run meanwhile. Gives an error when the loop ends first.
template <class T>
Result<T> call_async(std::function<void(std::function<void(Result<T>)> finish)> start) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::optional<Result<T>> result;
  };
  auto shared = std::make_shared<Shared>();
  std::function<void(Result<T>)> finish = [shared](Result<T> result) {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->done) return;
      shared->result.emplace(std::move(result));
      shared->done = true;
    }
    shared->done_cv.notify_all();
  };

  if (on_main_thread()) {
    start(finish);
    for (;;) {
      {
        std::lock_guard lock(shared->mutex);
        if (shared->done) break;
      }
      g_main_context_iteration(nullptr, TRUE);
    }
    return std::move(*shared->result);
  }

  bool posted = post([start = std::move(start), finish] { start(finish); });
  if (!posted) return make_error(kLoopEndedText);
  std::unique_lock lock(shared->mutex);
  // The loop may stop while the operation is in flight; then its callback never comes, so the
  // wait looks at the loop's state now and then instead of trusting the callback alone.
  while (!shared->done) {
    shared->done_cv.wait_for(lock, std::chrono::milliseconds(100));
    if (!shared->done && closed()) return make_error(kLoopEndedText);
  }
  return std::move(*shared->result);
}

}  // namespace main_loop
}  // namespace orvel::framework
