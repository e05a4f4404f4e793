#include "src/main/speech.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "src/main/child_process.h"
#include "src/main/core/speech_args.h"

namespace orvel::shell {
namespace {

// The tools are looked up in the search path; what they print is of no use to anyone.
ChildOptions quiet_tool() {
  ChildOptions options;
  options.output = ChildOutput::Discard;
  return options;
}

// The cancel's exit status and a failure to start it are of no interest: speaking goes on.
void cancel_speech(const std::string& tool, std::chrono::milliseconds limit) {
  (void)run_and_wait({tool, "-C"}, {}, limit);
}

}  // namespace

SpeechProbeCache& process_speech_probe_cache() {
  static SpeechProbeCache cache;
  return cache;
}

std::optional<std::string> find_speech_tool(std::chrono::milliseconds limit) {
  if (run_and_wait({"which", "spd-say"}, quiet_tool(), limit).succeeded()) {
    return std::string("spd-say");
  }
  return std::nullopt;
}

bool tts_available(SpeechProbeCache& cache) {
  if (!cache.probed) {
    cache.available = find_speech_tool().has_value();
    cache.probed = true;
  }
  return cache.available;
}

Result<void> tts_speak(const std::string& text, const std::optional<std::string>& lang, float rate,
                       std::chrono::milliseconds limit) {
  std::optional<std::string> tool = find_speech_tool(limit);
  if (!tool) return Error{"no tts backend"};
  const std::string_view cut = cut_speech_text(text);
  if (is_blank_speech_text(cut)) return {};
  cancel_speech(*tool, limit);
  std::vector<std::string> argv{*tool};
  for (std::string& arg : speak_arguments(rate, lang, cut)) argv.push_back(std::move(arg));
  Expected<pid_t, SpawnFailure> started = start_detached(argv, quiet_tool());
  if (!started) return Error{std::strerror(started.error().error_number)};
  return {};
}

void tts_stop(std::chrono::milliseconds limit) {
  if (std::optional<std::string> tool = find_speech_tool(limit)) cancel_speech(*tool, limit);
}

}  // namespace orvel::shell
