#include "gtk/spelling.h"

#include <enchant.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/no_throw.h"
#include "shell/spelling.h"

namespace orvanto::gtk {

namespace {

using Names = std::vector<std::string>;

// The context is looked at once, whatever number of windows share it.
constexpr const char* STARTED_KEY = "orvanto-spelling-started";

// The dictionaries that the spelling library, which the engine checks with, finds installed.
Names installed_dictionaries() {
  Names names;
  EnchantBroker* broker = enchant_broker_init();
  if (broker == nullptr) return names;
  enchant_broker_list_dicts(
      broker,
      [](const char* const tag, const char* const, const char* const, const char* const, void* data) {
        static_cast<Names*>(data)->emplace_back(tag);
      },
      &names);
  enchant_broker_free(broker);
  // The providers list them in no fixed order; the choice among a language's dictionaries must not vary.
  std::ranges::sort(names);
  return names;
}

// On the worker thread: the task data is the locale names, read on the main thread; the result the languages.
void choose_languages(GTask* task, gpointer, gpointer data, GCancellable*) {
  // When something throws, the worker answers no languages and nothing is checked.
  Names* languages = no_throw(static_cast<Names*>(nullptr), [&] {
    const auto* locale_names = static_cast<const Names*>(data);
    return new Names(shell::spelling_languages(*locale_names, installed_dictionaries()));
  });
  g_task_return_pointer(task, languages, [](gpointer p) { delete static_cast<Names*>(p); });
}

void on_languages_chosen(GObject* source, GAsyncResult* result, gpointer) {
  std::unique_ptr<Names> languages(static_cast<Names*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (!languages || languages->empty()) return;  // no dictionary fits: nothing to check with
  std::vector<const char*> list;
  for (const auto& language : *languages)
    list.push_back(language.c_str());
  list.push_back(nullptr);
  auto* context = WEBKIT_WEB_CONTEXT(source);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (g_object_get_data(G_OBJECT(context), STARTED_KEY) != nullptr) return;
  g_object_set_data(G_OBJECT(context), STARTED_KEY, GINT_TO_POINTER(1));
  auto* locale_names = new Names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name)
    locale_names->emplace_back(*name);
  // The task holds the context until the languages are set.
  g_autoptr(GTask) task = g_task_new(context, nullptr, on_languages_chosen, nullptr);
  g_task_set_task_data(task, locale_names, [](gpointer p) { delete static_cast<Names*>(p); });
  g_task_run_in_thread(task, choose_languages);
}

}  // namespace

void check_spelling_after_first_load(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace orvanto::gtk
