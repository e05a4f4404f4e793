// The native speech commands tts_available, tts_speak and tts_stop, through the desktop's
// speech-dispatcher client "spd-say". Main thread: the dispatcher runs them inline.
//
// The tool is looked for with "which" and the current speech is cancelled with "spd-say -C"; both
// are waited for, but never longer than SPEECH_WAIT_LIMIT. A speech-dispatcher without a working
// audio output hangs, and an unbounded wait on the main thread would freeze every window for good.
// A child still running at the limit is killed and reaped, and the call goes on as when the child
// had failed: no tool found, or the cancel ignored.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/result.h"

namespace orvel::shell {

inline constexpr std::chrono::milliseconds SPEECH_WAIT_LIMIT{2000};

// Whether the process has looked for the speech tool, and what it found. Filled by the first
// tts_available call and never reset. Only the main thread touches it.
struct SpeechProbeCache {
  bool probed = false;
  bool available = false;
};
SpeechProbeCache& process_speech_probe_cache();

// "spd-say" when "which spd-say" ends with status 0 within the limit; none otherwise (not found,
// "which" missing, killed by a signal, or timed out). Not cached.
std::optional<std::string> find_speech_tool(std::chrono::milliseconds limit = SPEECH_WAIT_LIMIT);

// Whether speech is there, as the first call of the process found it.
bool tts_available(SpeechProbeCache& cache = process_speech_probe_cache());

// Cancels current speech, then starts speaking the first 400 characters of `text` (not waited
// for). "no tts backend" without the tool; the operating system's text when the speak process
// cannot start; success without running anything for a blank text.
Result<void> tts_speak(const std::string& text, const std::optional<std::string>& lang, float rate,
                       std::chrono::milliseconds limit = SPEECH_WAIT_LIMIT);

// Cancels current speech when the tool is there. Never fails.
void tts_stop(std::chrono::milliseconds limit = SPEECH_WAIT_LIMIT);

}  // namespace orvel::shell
