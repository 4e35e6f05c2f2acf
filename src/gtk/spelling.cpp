#include "gtk/spelling.h"

#include "gtk/compat.h"
#include "gtk/signals.h"

#include <enchant.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/no_throw.h"
#include "gtk/gobject_ptr.h"
#include "gtk/page_scripts.h"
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

// The languages are chosen, and the engine's dictionaries loaded, once per context.
void start_spelling(WebKitWebContext* context) {
  if (g_object_get_data(G_OBJECT(context), STARTED_KEY) != nullptr) return;
  g_object_set_data(G_OBJECT(context), STARTED_KEY, GINT_TO_POINTER(1));
  auto* locale_names = new Names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name)
    locale_names->emplace_back(*name);
  // The task holds the context until the languages are set.
  g_autoptr(GTask) task = g_task_new(context, nullptr, guarded<&on_languages_chosen>, nullptr);
  g_task_set_task_data(task, locale_names, [](gpointer p) { delete static_cast<Names*>(p); });
  g_task_run_in_thread(task, choose_languages);
}

// The world of spelling_focus.js (page_scripts.h) and the handler that it posts to.
constexpr const char* WORLD = "orvanto-spelling";
constexpr const char* HANDLER = "orvantoSpelling";

// What the first focus needs: the context to start spelling in and the script to take away again.
struct FirstFocus {
  WebKitWebContext* context;  // outlives every window's content manager
  GPtr<WebKitUserScript, webkit_user_script_unref> script;
};

void on_first_focus(WebKitUserContentManager* content, gpointer, gpointer data) {
  auto* focus = static_cast<FirstFocus*>(data);
  WebKitWebContext* context = focus->context;
  // From now on nothing of this runs in the window's documents; this handler goes with it (and `focus`).
  webkit_user_content_manager_remove_script(content, focus->script.get());
  compat::unregister_message_handler(content, HANDLER, WORLD);
  g_signal_handlers_disconnect_by_func(content, reinterpret_cast<gpointer>(on_first_focus), data);
  no_throw([&] { start_spelling(context); });  // when something throws, nothing is checked
}

}  // namespace

void check_spelling_at_first_focus(WebKitUserContentManager* content, WebKitWebContext* context) {
  auto* focus =
      new FirstFocus{.context = context,
                     .script = GPtr<WebKitUserScript, webkit_user_script_unref>(webkit_user_script_new_for_world(
                         std::string(SPELLING_FOCUS_SCRIPT).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD, nullptr, nullptr))};
  g_signal_connect_data(
      content, (std::string("script-message-received::") + HANDLER).c_str(), G_CALLBACK(guarded<&on_first_focus>),
      focus, [](gpointer data, GClosure*) { delete static_cast<FirstFocus*>(data); }, GConnectFlags{});
  compat::register_message_handler(content, HANDLER, WORLD);
  webkit_user_content_manager_add_script(content, focus->script.get());
}

}  // namespace orvanto::gtk
