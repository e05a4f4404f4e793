/*
 * Runs localized_app_title and boot_language over the same environments and expects different
 * results where their rules part: LANGUAGE can change the title but not the boot language. The
 * table reaches both functions through a lookup backed by a map. The last test sets real process
 * variables instead, since it is about what the default lookup does with bytes that are not UTF-8.
 */
#include "src/main/core/locale_title.h"

#include <map>

#include <gtest/gtest.h>

namespace orvel::shell {
namespace {

struct LocaleCase {
  const char* name;
  std::map<std::string, std::string> env;
  const char* title;
  // Empty when no code is found. The length is that of two bytes, not two letters: "fil_PH" and "
  // fa_IR" give nothing, while a single two-byte letter passes.
  const char* boot_language;
};

// The lookup holds `env` by reference, so the map must outlive it. A variable set to "" is
// returned as an empty string, which is not the same as an absent one.
EnvLookup lookup_in(const std::map<std::string, std::string>& env) {
  return [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// With LC_ALL "C" and LANG "fa_IR.UTF-8", C settles the title as English, but the boot language
// passes over it and takes "fa" from LANG. For the title the first piece of LANGUAGE that is not
// blank wins, so ":fa" beats de_DE, unless the locale is C or POSIX.
const LocaleCase kCases[] = {
    {"nothing set", {}, kEnglishTitle, ""},
    {"LC_ALL Persian", {{"LC_ALL", "fa_IR.UTF-8"}}, kPersianTitle, "fa"},
    {"LC_ALL C over Persian LANG", {{"LANG", "fa_IR.UTF-8"}, {"LC_ALL", "C"}}, kEnglishTitle, "fa"},
    {"C.UTF-8 ignores LANGUAGE", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "fa"}}, kEnglishTitle, ""},
    {"POSIX ignores LANGUAGE", {{"LANG", "POSIX"}, {"LANGUAGE", "fa"}}, kEnglishTitle, ""},
    {"lower-case c is not C", {{"LC_ALL", "c"}, {"LANGUAGE", "fa"}}, kPersianTitle, ""},
    {"LANGUAGE first piece Persian",
     {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fa:en"}},
     kPersianTitle,
     "en"},
    {"LANGUAGE first piece English",
     {{"LANG", "fa_IR"}, {"LANGUAGE", "en:fa"}},
     kEnglishTitle,
     "fa"},
    {"LANGUAGE empty first piece", {{"LANG", "de_DE"}, {"LANGUAGE", ":fa"}}, kPersianTitle, "de"},
    {"LANGUAGE blank pieces only", {{"LANG", "fa"}, {"LANGUAGE", " : "}}, kPersianTitle, "fa"},
    {"LANGUAGE blank", {{"LANG", "fa_IR"}, {"LANGUAGE", "  "}}, kPersianTitle, "fa"},
    {"empty LC_ALL passed over", {{"LC_ALL", ""}, {"LANG", "fa"}}, kPersianTitle, "fa"},
    {"blank LC_MESSAGES passed over by title",
     {{"LC_MESSAGES", " "}, {"LANG", "fa"}},
     kPersianTitle,
     "fa"},
    {"FA-ir", {{"LANG", "FA-ir"}}, kPersianTitle, "fa"},
    {"Prs_AF", {{"LANG", "Prs_AF"}}, kPersianTitle, ""},
    {"fil_PH", {{"LANG", "fil_PH"}}, kEnglishTitle, ""},
    {"leading blank", {{"LANG", " fa_IR"}}, kPersianTitle, ""},
    {"de@euro", {{"LANG", "de@euro"}}, kEnglishTitle, "de"},
    {"two-byte letter", {{"LANG", "\xC3\xA9"}}, kEnglishTitle, "\xC3\xA9"},
    {"upper-case two-byte letter lowered", {{"LANG", "\xC3\x89"}}, kEnglishTitle, "\xC3\xA9"},
    {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "fa_IR"}, {"LANG", "en_US"}}, kPersianTitle, "fa"},
    {"Persian LANGUAGE code per", {{"LANG", "en_US"}, {"LANGUAGE", " per "}}, kPersianTitle, "en"},
    {"no-break space trimmed",
     {{"LANG",
       "\xC2\xA0"
       "fa\xE3\x80\x80"}},
     kPersianTitle,
     ""},
};

TEST(LocaleTitle, TitleAndBootLanguageFollowTheirOwnRules) {
  for (const LocaleCase& c : kCases) {
    EnvLookup env = lookup_in(c.env);
    EXPECT_EQ(localized_app_title(env), c.title) << c.name;
    EXPECT_EQ(boot_language(env), c.boot_language) << c.name;
  }
}

TEST(LocaleTitle, VariablesThatAreNotUtf8CountAsAbsent) {
  ASSERT_EQ(setenv("LC_ALL", "\xFF\xFE", 1), 0);
  ASSERT_EQ(setenv("LANG", "fa_IR", 1), 0);
  // A value inherited from the caller's environment would be read ahead of LANG, or in the case of
  // LANGUAGE could change the title.
  unsetenv("LC_MESSAGES");
  unsetenv("LANGUAGE");
  // Called without a lookup, both functions read the process environment; LC_ALL is passed over
  // and LANG decides.
  EXPECT_EQ(localized_app_title(), kPersianTitle);
  EXPECT_EQ(boot_language(), "fa");
  unsetenv("LC_ALL");
  unsetenv("LANG");
}

}  // namespace
}  // namespace orvel::shell
