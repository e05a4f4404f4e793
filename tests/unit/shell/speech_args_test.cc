/*
 * Tables of inputs and exact outputs fix how a rate, a language and a text become the arguments of
 * a speech command. The first four tests take the rules one at a time; the last shows
 * speak_arguments joining the parts in order. No process is started and the tests share no state.
 */
#include "src/main/core/speech_args.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace orvel::shell {
namespace {

// The results follow (rate - 1) * 100, rounded and held within -90 and 100. Float precision
// decides near halves: 1.995f gives 99.5 and so 100, but 1.005f is stored slightly low, gives
// about 0.4999995 and so 0. NaN answers as rate 1 does.
TEST(SpeechArgs, RateIsClampedScaledAndRoundedInSinglePrecision) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float rate;
    const char* arg;
  } cases[] = {
      {1.0f, "0"},
      {1.5f, "50"},
      {0.5f, "-50"},
      {1.995f, "100"},
      {1.994f, "99"},
      {2.0f, "100"},
      {3.0f, "100"},
      {inf, "100"},
      {0.1f, "-90"},
      {0.05f, "-90"},
      {0.0f, "-90"},
      {-1.0f, "-90"},
      {-inf, "-90"},
      {1.005f, "0"},
      {0.995f, "0"},
      {0.105f, "-90"},
      {0.115f, "-89"},
      {1.25f, "25"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speech_rate_arg(c.rate), c.arg) << "rate " << c.rate;
  }
}

// Whichever of '-' and '_' comes first ends the language; a dot does not, and case and leading
// blanks are kept.
TEST(SpeechArgs, LanguageIsThePartBeforeTheFirstSeparator) {
  struct Case {
    const char* lang;
    const char* arg;
  } cases[] = {
      {"fa-IR", "fa"},      {"en_US", "en"},
      {"de", "de"},         {"", ""},
      {"-x", ""},           {"_x", ""},
      {"EN-us", "EN"},      {" fa-IR", " fa"},
      {"zh_Hant-TW", "zh"}, {"fa.UTF-8", "fa.UTF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speech_lang_arg(c.lang), c.arg) << c.lang;
  }
}

// The limit counts code points, so 400 two-byte letters (800 bytes) pass whole. Leading blanks use
// it up too.
TEST(SpeechArgs, TextIsCutAtFourHundredCodePoints) {
  const std::string persian_letter = "\xD9\x81";  // two bytes
  std::string persian;
  for (int i = 0; i < 400; ++i) persian += persian_letter;
  const std::string long_ascii(401, 'a');
  struct Case {
    std::string text;
    std::string cut;
  } cases[] = {
      {"", ""},
      {"short", "short"},
      {long_ascii, std::string(400, 'a')},
      {persian, persian},
      {persian + "x", persian},
      {" " + std::string(399, 'b') + "c", " " + std::string(399, 'b')},
      {std::string(400, ' ') + "words", std::string(400, ' ')},
      // Ill-formed bytes count one each and are never split from what follows.
      {std::string(399, 'a') + "\xFF" + "z", std::string(399, 'a') + "\xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cut_speech_text(c.text), c.cut) << c.text.size() << " bytes";
  }
}

TEST(SpeechArgs, BlankMeansUnicodeWhiteSpaceOnly) {
  EXPECT_TRUE(is_blank_speech_text(""));
  EXPECT_TRUE(is_blank_speech_text(" \n\r\t \xC2\xA0\xE3\x80\x80"));
  EXPECT_FALSE(is_blank_speech_text(" . "));
  EXPECT_FALSE(is_blank_speech_text("\xE2\x80\x8B"));  // zero width space is not White_Space
}

// No language drops -l, while an empty one still passes -l with an empty value. The marker keeps
// "-n now" from being read as options.
TEST(SpeechArgs, SpeakArgumentsAlwaysEndWithTheMarkerAndTheText) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(speak_arguments(1.0f, std::nullopt, "hi"), (Args{"-r", "0", "--", "hi"}));
  EXPECT_EQ(speak_arguments(0.05f, std::string("fa-IR"), "-n now"),
            (Args{"-r", "-90", "-l", "fa", "--", "-n now"}));
  EXPECT_EQ(speak_arguments(3.0f, std::string(""), " x "),
            (Args{"-r", "100", "-l", "", "--", " x "}));
}

}  // namespace
}  // namespace orvel::shell
