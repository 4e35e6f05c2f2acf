#include "shell/spelling.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace orvanto::shell {

namespace {

// Russian and English come after the user's own languages: the studio's texts are written in both.
constexpr std::string_view ALWAYS_CHECKED[] = {"ru_RU", "en_US"};

// The language and country of a locale name ("de_AT.UTF-8@euro" gives "de_AT"), or none for a name without a
// language ("C", "POSIX", "C.UTF-8", an empty one).
std::optional<std::string> locale_tag(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  return std::string(name);
}

std::string_view language_of(std::string_view tag) {
  return tag.substr(0, tag.find_first_of("_-"));
}

// The dictionary that fits `tag` best, or none.
std::optional<std::string> best_dictionary(std::string_view tag, std::span<const std::string> dictionaries) {
  if (std::ranges::find(dictionaries, tag) != dictionaries.end()) return std::string(tag);
  std::string_view language = language_of(tag);
  if (std::ranges::find(dictionaries, language) != dictionaries.end()) return std::string(language);
  for (const auto& dictionary : dictionaries) {
    if (language_of(dictionary) == language) return dictionary;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> spelling_languages(std::span<const std::string> locale_names,
                                            std::span<const std::string> dictionaries) {
  std::vector<std::string> chosen;
  auto add = [&chosen](std::string dictionary) {
    if (std::ranges::find(chosen, dictionary) == chosen.end()) chosen.push_back(std::move(dictionary));
  };
  for (const auto& name : locale_names) {
    auto tag = locale_tag(name);
    if (!tag) continue;
    if (auto dictionary = best_dictionary(*tag, dictionaries)) add(std::move(*dictionary));
  }
  for (std::string_view tag : ALWAYS_CHECKED) {
    bool covered =
        std::ranges::any_of(chosen, [tag](const std::string& c) { return language_of(c) == language_of(tag); });
    if (covered) continue;
    if (auto dictionary = best_dictionary(tag, dictionaries)) add(std::move(*dictionary));
  }
  return chosen;
}

}  // namespace orvanto::shell
