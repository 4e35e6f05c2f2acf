/*
 * Tests spelling_languages, which picks spell-check dictionaries from the locale names (most
 * specific first) and the installed dictionaries. The locale's own language comes first, then
 * Russian and English when installed, each language only once. An exact match wins, then a
 * language-only dictionary, then the first installed dictionary of that language. C, POSIX and
 * empty names add nothing, and with no dictionaries the list stays empty.
 */
#include "shell/spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanto::shell {
namespace {

using Names = std::vector<std::string>;

struct LanguageCase {
  const char* why;
  // Locale names in the order they are tried, from the full name with encoding down to the bare
  // language.
  Names locale;
  Names dictionaries;
  Names languages;
};

TEST(SpellingLanguages, LocaleFirstThenRussianAndEnglishAsInstalled) {
  const LanguageCase cases[] = {
      {"a Russian user with both dictionaries",
       {"ru_RU.UTF-8", "ru_RU", "ru.UTF-8", "ru", "C"},
       {"en_US", "ru_RU"},
       {"ru_RU", "en_US"}},
      {"the C locale: Russian and English only", {"C.UTF-8", "C"}, {"en_US", "ru_RU"}, {"ru_RU", "en_US"}},
      {"a German user gets German first",
       {"de_DE.UTF-8", "de_DE", "de", "C"},
       {"de_DE", "en_US", "ru_RU"},
       {"de_DE", "ru_RU", "en_US"}},
      {"an Austrian user falls back to the language's only dictionary",
       {"de_AT.UTF-8@euro", "de_AT", "de"},
       {"de_DE", "en_US"},
       {"de_DE", "en_US"}},
      {"a language-only dictionary fits before another country's", {"de_AT"}, {"de", "de_CH"}, {"de"}},
      {"the user's English variant stands for English", {"en_GB.UTF-8", "en_GB", "en"}, {"en_GB", "en_US"}, {"en_GB"}},
      {"English of another country when en_US is missing", {"C"}, {"en_AU"}, {"en_AU"}},
      {"nothing for a language without a dictionary", {"fr_FR.UTF-8", "fr_FR", "fr"}, {"en_US"}, {"en_US"}},
      {"no dictionaries: spell checking stays off", {"ru_RU.UTF-8", "ru"}, {}, {}},
      {"LANGUAGE lists several: each once, in order",
       {"uk_UA", "uk", "ru_RU", "ru"},
       {"ru_RU", "uk_UA", "en_US"},
       {"uk_UA", "ru_RU", "en_US"}},
      {"POSIX and empty names are passed over", {"", "POSIX", "@euro"}, {"ru_RU"}, {"ru_RU"}},
      {"a country-less locale takes the first dictionary of its language", {"pt"}, {"pt_BR", "pt_PT"}, {"pt_BR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(spelling_languages(c.locale, c.dictionaries), c.languages);
  }
}

}  // namespace
}  // namespace orvanto::shell
