// The one way onto the main loop. Work for GTK and WebKit objects is posted as a heap closure to
// the default main context; the closure is freed by the source's destroy notify whether or not it
// ran, so nothing it owns leaks and a waiting caller is always released.
//
// Which thread may call what: post, call, call_async and closed from any thread; wait_async and
// wait_for_answer off the main thread only (they refuse there); set_main_thread and close on the
// main thread. Nothing here ever iterates the loop: an operation that completes later (a WebKit
// call with a callback) is started with call_async and answers its receiver from the loop.
#pragma once

#include <glib.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

// Refuses further posts, answers every pending Completion with kLoopEndedText, and discards the
// queued closures (destroyed unrun, which releases every waiting `call`). Main thread, after the
// loop has stopped.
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

// Runs `on_close` on the main thread when close() runs, before the discarded work is destroyed.
// Any thread. Gives 0, and keeps `on_close` unrun, when the loop has already been closed; otherwise
// an id for unwatch_close. A watch that has run is gone.
std::uint64_t watch_close(std::function<void()> on_close);
void unwatch_close(std::uint64_t id);

// The texts of an operation that started and will never answer.
inline constexpr const char* kNoAnswerText = "the operation ended without an answer";
inline constexpr const char* kMainThreadWaitText =
    "the main thread cannot wait for an operation of its own loop";

// Writes one line saying that the receiver of an operation's answer threw (it cannot be passed on).
void report_receiver_failure() noexcept;

// The answer of an operation that completes later on the main loop (a WebKit call with a
// completion callback). Copies share one answer: the first call gives it, later calls do nothing.
// When the loop closes first, the answer is kLoopEndedText; when the last copy is dropped
// unanswered, it is kNoAnswerText. So the receiver hears exactly once, whatever happens.
template <class T>
class Completion {
 public:
  explicit Completion(std::function<void(Result<T>)> receiver)
      : state_(std::make_shared<State>(std::move(receiver))) {
    std::weak_ptr<State> weak = state_;
    const std::uint64_t id = watch_close([weak] {
      if (auto state = weak.lock()) state->give(make_error(kLoopEndedText));
    });
    if (id == 0) {
      state_->give(make_error(kLoopEndedText));
      return;
    }
    // The loop may close on the main thread between watch_close and here, and its watch may
    // already have answered; the id is kept only for an answer still to come.
    bool answered = false;
    {
      std::lock_guard lock(state_->mutex);
      answered = state_->answered;
      if (!answered) state_->watch = id;
    }
    if (answered) unwatch_close(id);
  }

  void operator()(Result<T> result) const { state_->give(std::move(result)); }

 private:
  struct State {
    explicit State(std::function<void(Result<T>)> r) : receiver(std::move(r)) {}
    ~State() { give(make_error(kNoAnswerText)); }

    void give(Result<T> result) noexcept {
      std::function<void(Result<T>)> to_call;
      std::uint64_t to_unwatch = 0;
      {
        std::lock_guard lock(mutex);
        if (answered) return;
        answered = true;
        to_call = std::move(receiver);
        to_unwatch = std::exchange(watch, 0);
      }
      if (to_unwatch != 0) unwatch_close(to_unwatch);
      try {
        if (to_call) to_call(std::move(result));
      } catch (...) {
        report_receiver_failure();
      }
    }

    std::mutex mutex;
    bool answered = false;
    std::function<void(Result<T>)> receiver;
    std::uint64_t watch = 0;
  };
  std::shared_ptr<State> state_;
};

// Starts an operation that completes later on the main loop, without waiting for it. Any thread.
// `start` runs on the main thread (at once when called there, else posted) and must answer through
// the Completion it gets, then or later. `receiver` runs once, on the thread that answers: the
// main thread for WebKit's callbacks and for the loop's close; the calling thread when the loop has
// already been closed. On the main thread the receiver may run before call_async returns (when
// `start` answers at once). The main loop is never iterated here: other work runs only after the
// caller has returned to the loop.
template <class T>
void call_async(std::function<void(Completion<T>)> start, std::function<void(Result<T>)> receiver) {
  Completion<T> completion(std::move(receiver));
  if (on_main_thread()) {
    if (closed()) return;  // already answered kLoopEndedText
    try {
      start(completion);
    } catch (const std::exception& e) {
      completion(make_error(std::string("the operation failed to start: ") + e.what()));
    }
    return;
  }
  // A discarded closure drops its Completion, whose answer is then kLoopEndedText (given by the
  // close watch, which runs first) or kNoAnswerText.
  if (!post([start = std::move(start), completion] { start(completion); })) {
    completion(make_error(kLoopEndedText));
  }
}

// Calls `begin` with a receiver on the calling thread and waits until the receiver has been
// called, which `begin` must see to (a Completion does). Off the main thread only: on the main
// thread it answers kMainThreadWaitText at once, without calling `begin` (the loop would have to
// run inside the caller for the answer to come).
template <class T>
Result<T> wait_for_answer(const std::function<void(std::function<void(Result<T>)>)>& begin) {
  if (on_main_thread()) return make_error(kMainThreadWaitText);
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::optional<Result<T>> result;
  };
  auto shared = std::make_shared<Shared>();
  begin([shared](Result<T> result) {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->result) return;
      shared->result.emplace(std::move(result));
    }
    shared->done_cv.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  shared->done_cv.wait(lock, [&] { return shared->result.has_value(); });
  return std::move(*shared->result);
}

// Starts an operation as call_async does and waits for its answer, which comes at the latest when
// the loop closes. Off the main thread only (kMainThreadWaitText there).
template <class T>
Result<T> wait_async(std::function<void(Completion<T>)> start) {
  return wait_for_answer<T>([&start](std::function<void(Result<T>)> receiver) {
    call_async<T>(std::move(start), std::move(receiver));
  });
}

}  // namespace main_loop
}  // namespace orvel::framework
