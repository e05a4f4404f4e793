// The main loop's completions: an operation's answer reaches its receiver exactly once, from the
// loop and never from inside the call, and every waiter is released when the loop closes, also
// when the operation never answers. No display is needed; each test runs in a process of its own
// (ctest runs every test separately), since closing the loop is for good.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/gtk/main_loop.h"

namespace orvel::framework {
namespace {

using namespace std::chrono_literals;
namespace ml = main_loop;

// Runs the default context until `done` holds or 5 s have passed.
template <class F>
bool iterate_until(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  return done();
}

struct Answers {
  std::vector<std::string> seen;  // "ok:<value>" or the error text, in order
  std::function<void(Result<int>)> receiver() {
    return [this](Result<int> result) {
      seen.push_back(result.ok() ? "ok:" + std::to_string(result.value()) : result.error());
    };
  }
};

TEST(MainLoopCompletion, AnswersOnceFromTheLoopNeverInsideTheCall) {
  ml::set_main_thread();
  bool other_work_ran = false;
  ASSERT_TRUE(ml::post([&] { other_work_ran = true; }));

  std::optional<ml::Completion<int>> held;
  Answers answers;
  ml::call_async<int>([&](ml::Completion<int> finish) { held.emplace(finish); },
                      answers.receiver());
  EXPECT_FALSE(other_work_ran) << "the call iterated the main loop";
  EXPECT_TRUE(answers.seen.empty());

  ASSERT_TRUE(held);
  (*held)(7);
  (*held)(8);    // a second answer is ignored
  held.reset();  // and dropping the answered completion adds nothing
  EXPECT_EQ(answers.seen, std::vector<std::string>{"ok:7"});
  EXPECT_TRUE(iterate_until([&] { return other_work_ran; }));
}

TEST(MainLoopCompletion, AStartThatDropsOrThrowsIsAnsweredAnyway) {
  ml::set_main_thread();
  Answers answers;
  ml::call_async<int>([](ml::Completion<int>) {}, answers.receiver());
  ml::call_async<int>([](ml::Completion<int>) { throw std::runtime_error("boom"); },
                      answers.receiver());
  EXPECT_EQ(answers.seen,
            (std::vector<std::string>{ml::kNoAnswerText, "the operation failed to start: boom"}));
}

TEST(MainLoopCompletion, AWorkerWaitsForTheAnswerAndTheMainThreadRefusesToWait) {
  ml::set_main_thread();
  bool started = false;
  auto refused = ml::wait_async<int>([&](ml::Completion<int> finish) {
    started = true;
    finish(1);
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), ml::kMainThreadWaitText);
  EXPECT_FALSE(started);

  // The start runs on the main thread; its answer comes one loop turn later.
  std::optional<ml::Completion<int>> held;
  auto worker = std::async(std::launch::async, [&] {
    return ml::wait_async<int>([&](ml::Completion<int> finish) {
      EXPECT_TRUE(on_main_thread());
      held.emplace(finish);
      ml::post([&] { (*held)(42); });
    });
  });
  ASSERT_TRUE(iterate_until([&] { return worker.wait_for(0s) == std::future_status::ready; }));
  auto result = worker.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), 42);
}

TEST(MainLoopCompletion, ClosingTheLoopAnswersEveryPendingOperation) {
  ml::set_main_thread();
  // 1: started on the main thread, never answered (WebKit never calls back).
  std::vector<ml::Completion<int>> never_answered;
  Answers main_answers;
  ml::call_async<int>([&](ml::Completion<int> finish) { never_answered.push_back(finish); },
                      main_answers.receiver());
  // 2: a worker waits for an operation that started on the main thread and never answers.
  std::atomic<bool> second_started{false};
  auto waiting_on_started = std::async(std::launch::async, [&] {
    return ml::wait_async<int>([&](ml::Completion<int> finish) {
      never_answered.push_back(finish);
      second_started = true;
    });
  });
  ASSERT_TRUE(iterate_until([&] { return second_started.load(); }));
  // 3: a worker waits for an operation whose start is still queued when the loop stops.
  auto waiting_on_queued = std::async(std::launch::async, [] {
    return ml::wait_async<int>([](ml::Completion<int> finish) { finish(1); });
  });
  std::this_thread::sleep_for(100ms);  // time to post; the loop is not iterated meanwhile

  ml::close();
  EXPECT_EQ(main_answers.seen, std::vector<std::string>{ml::kLoopEndedText});
  for (auto* waiter : {&waiting_on_started, &waiting_on_queued}) {
    ASSERT_EQ(waiter->wait_for(5s), std::future_status::ready) << "a waiter was not released";
    auto result = waiter->get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), ml::kLoopEndedText);
  }
  // A late answer from the engine finds the operation already answered.
  for (auto& completion : never_answered) completion(5);
  EXPECT_EQ(main_answers.seen.size(), 1u);

  // After the close, new operations are answered at once, on the calling thread too.
  Answers late;
  ml::call_async<int>([](ml::Completion<int> finish) { finish(1); }, late.receiver());
  EXPECT_EQ(late.seen, std::vector<std::string>{ml::kLoopEndedText});
  auto from_worker = std::async(std::launch::async, [] {
    return ml::wait_async<int>([](ml::Completion<int> finish) { finish(1); });
  });
  ASSERT_EQ(from_worker.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(from_worker.get().error(), ml::kLoopEndedText);
}

}  // namespace
}  // namespace orvel::framework
