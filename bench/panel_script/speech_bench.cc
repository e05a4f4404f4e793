// Cost of the speech commands' bodies with a stand-in "spd-say" that exits at once: tts_speak
// (lookup and cancel waited for, the speech started), tts_stop (lookup and cancel) and the cached
// tts_available, beside the baseline of one start-and-wait of the same stand-in.
//
//   bench_speech [CALLS]   (default 200)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "src/main/child_process.h"
#include "src/main/speech.h"

namespace {

using Clock = std::chrono::steady_clock;

double mean_ms(int calls, const std::function<void()>& call) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) call();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
  char dir[] = "/tmp/orvel-speech-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  const std::string tool = std::string(dir) + "/spd-say";
  std::ofstream(tool) << "#!/bin/sh\nexit 0\n";
  ::chmod(tool.c_str(), 0700);
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (std::string(dir) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

  using namespace orvel::shell;
  ChildOptions discard;
  discard.output = ChildOutput::Discard;
  const double baseline = mean_ms(calls, [&] {
    (void)run_and_wait({"spd-say", "-C"}, discard, SPEECH_WAIT_LIMIT);
  });
  const double speak = mean_ms(calls, [] { (void)tts_speak("hello there", "fa-IR", 1.0f); });
  const double stop = mean_ms(calls, [] { tts_stop(); });
  SpeechProbeCache cache;
  (void)tts_available(cache);
  const double available = mean_ms(calls, [&cache] { (void)tts_available(cache); });
  std::printf("speech bodies with a stand-in tool, %d calls each (mean ms per call)\n", calls);
  std::printf("  one start and wait of the stand-in (baseline): %.3f\n", baseline);
  std::printf("  tts_speak:              %.3f  (%.2fx baseline)\n", speak, speak / baseline);
  std::printf("  tts_stop:               %.3f  (%.2fx baseline)\n", stop, stop / baseline);
  std::printf("  tts_available (cached): %.6f  (%.4fx baseline)\n", available,
              available / baseline);
  std::remove(tool.c_str());
  ::rmdir(dir);
  return 0;
}
