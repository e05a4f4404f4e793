/*
 * Settles a page call at most once. resolve and reject both wrap their argument in a Reply and
 * pass it to the shared sink, whose flag lets one reply through; the sink's destructor supplies a
 * rejection when none came.
 */
#include <cstdio>
#include <utility>

#include "framework/ipc/answer_sink.h"
#include "framework/ipc/message.h"
#include "framework/ipc/page_command.h"

namespace orvel::framework {

using ipc::fill;

bool Answer::Sink::send(Reply reply) {
  // The exchange sets the flag and reads its old value in one step, so of two threads answering
  // together exactly one sees false and goes on to deliver.
  if (done.exchange(true)) {
    std::fprintf(stderr, "bug: command %s answered twice; the later answer is ignored\n",
                 command.c_str());
    return false;
  }
  if (deliver) deliver(std::move(reply));
  return true;
}

Answer::Sink::~Sink() {
  if (done.load()) return;
  std::fprintf(stderr, "bug: command %s was dropped without an answer\n", command.c_str());
  send(Reply{false, fill(kDroppedAnswerText, command)});
}

Answer::Answer(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
Answer::Answer(Answer&&) noexcept = default;
Answer& Answer::operator=(Answer&& other) noexcept {
  // Assigning over a live, unanswered Answer drops it; its sink's destructor rejects that call.
  sink_ = std::move(other.sink_);
  return *this;
}
Answer::~Answer() = default;

void Answer::resolve(nlohmann::json value) {
  if (!sink_) {
    std::fprintf(stderr, "bug: resolve on an empty or moved-from answer\n");
    return;
  }
  sink_->send(Reply{true, std::move(value)});
}

void Answer::reject(std::string error_text) {
  if (!sink_) {
    std::fprintf(stderr, "bug: reject on an empty or moved-from answer\n");
    return;
  }
  sink_->send(Reply{false, nlohmann::json(std::move(error_text))});
}

bool Answer::answered() const { return sink_ && sink_->done.load(); }

}  // namespace orvel::framework
