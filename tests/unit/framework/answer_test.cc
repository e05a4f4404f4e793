#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/ipc/page_command.h"
#include "framework/ipc/answer_sink.h"

namespace orvel::framework {
namespace {

struct Recorder {
  std::vector<Reply> replies;
  Answer make(const std::string& command) {
    return Answer(std::make_shared<Answer::Sink>(command, [this](Reply r) {
      replies.push_back(std::move(r));
    }));
  }
};

TEST(Answer, FirstAnswerWinsAndLaterOnesAreIgnored) {
  Recorder rec;
  {
    Answer answer = rec.make("cmd");
    EXPECT_FALSE(answer.answered());
    answer.resolve(nlohmann::json{{"a", 1}});
    EXPECT_TRUE(answer.answered());
    testing::internal::CaptureStderr();
    answer.reject("late");
    answer.resolve(2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("cmd answered twice"), std::string::npos) << log;
  }
  ASSERT_EQ(rec.replies.size(), 1u);
  EXPECT_TRUE(rec.replies[0].ok);
  EXPECT_EQ(rec.replies[0].value, (nlohmann::json{{"a", 1}}));
}

TEST(Answer, RejectCarriesTheTextAsJsonString) {
  Recorder rec;
  rec.make("cmd").reject("nope");
  ASSERT_EQ(rec.replies.size(), 1u);
  EXPECT_FALSE(rec.replies[0].ok);
  EXPECT_EQ(rec.replies[0].value, nlohmann::json("nope"));
}

TEST(Answer, DroppedUnansweredRejectsAndLogs) {
  Recorder rec;
  testing::internal::CaptureStderr();
  { Answer answer = rec.make("orvel_x"); }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("bug: command orvel_x was dropped without an answer"), std::string::npos);
  ASSERT_EQ(rec.replies.size(), 1u);
  EXPECT_FALSE(rec.replies[0].ok);
  EXPECT_EQ(rec.replies[0].value, nlohmann::json("command orvel_x was dropped without an answer"));
}

TEST(Answer, MovingKeepsOneAnswer) {
  Recorder rec;
  Answer first = rec.make("cmd");
  Answer second(std::move(first));
  Answer third;
  third = std::move(second);
  third.resolve(true);
  ASSERT_EQ(rec.replies.size(), 1u);
  EXPECT_TRUE(rec.replies[0].ok);

  // Assigning over an unanswered answer drops it, which rejects that call.
  Recorder other;
  Answer target = other.make("old");
  testing::internal::CaptureStderr();
  target = rec.make("new");
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(other.replies.size(), 1u);
  EXPECT_FALSE(other.replies[0].ok);
  target.resolve(1);
  EXPECT_EQ(rec.replies.size(), 2u);
}

TEST(Answer, RacingThreadsDeliverExactlyOnce) {
  std::atomic<int> delivered{0};
  for (int round = 0; round < 50; ++round) {
    Answer answer(std::make_shared<Answer::Sink>("cmd", [&](Reply) { ++delivered; }));
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&answer, i] { answer.resolve(i); });
    for (auto& t : threads) t.join();
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(delivered.load(), 50);
}

}  // namespace
}  // namespace orvel::framework
