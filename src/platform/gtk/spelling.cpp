#include "platform/gtk/spelling.h"

#include <enchant.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/spelling.h"

namespace orvanto::platform::gtk {

namespace {

// The dictionaries that the spelling library, which the engine checks with, finds installed.
std::vector<std::string> installed_dictionaries() {
  std::vector<std::string> names;
  EnchantBroker* broker = enchant_broker_init();
  if (broker == nullptr) return names;
  enchant_broker_list_dicts(
      broker,
      [](const char* const tag, const char* const, const char* const, const char* const, void* data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(tag);
      },
      &names);
  enchant_broker_free(broker);
  // The providers list them in no fixed order; the choice among a language's dictionaries must not vary.
  std::ranges::sort(names);
  return names;
}

}  // namespace

void check_spelling(WebKitWebContext* context) {
  std::vector<std::string> locale_names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name)
    locale_names.emplace_back(*name);
  std::vector<std::string> languages = shell::spelling_languages(locale_names, installed_dictionaries());
  if (languages.empty()) return;  // no dictionary fits: nothing to check with
  std::vector<const char*> list;
  for (const auto& language : languages)
    list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace orvanto::platform::gtk
