#pragma once

// The few spellings that differ between GTK 3 with the engine's 4.1 API and GTK 4 with its 6.0 API, as small
// static helpers, so that each behaviour of the glue is written once. A helper branches on
// `GTK_CHECK_VERSION(4, 0, 0)` (or on a later GTK 4 where a call needs it); the glue calls the helper and never
// branches itself for these.
#include "gtk/engine.h"

namespace orvanto::gtk::compat {

// --- Widgets ---------------------------------------------------------------------------------------------------

// Appends `child` to a box (GTK 3: packed at the start, neither expanding nor filling).
inline void box_append(GtkBox* box, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_box_append(box, child);
#else
  gtk_box_pack_start(box, child, FALSE, FALSE, 0);
#endif
}

// Makes `child` the one child of a window, frame, overlay or scrolled window.
inline void set_child(GtkWidget* parent, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  if (GTK_IS_WINDOW(parent)) {
    gtk_window_set_child(GTK_WINDOW(parent), child);
  } else if (GTK_IS_FRAME(parent)) {
    gtk_frame_set_child(GTK_FRAME(parent), child);
  } else if (GTK_IS_OVERLAY(parent)) {
    gtk_overlay_set_child(GTK_OVERLAY(parent), child);
  } else if (GTK_IS_SCROLLED_WINDOW(parent)) {
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), child);
  } else {
    g_critical("compat::set_child: %s holds no single child", G_OBJECT_TYPE_NAME(parent));
  }
#else
  gtk_container_add(GTK_CONTAINER(parent), child);
#endif
}

// Shows a window with everything in it (GTK 4's widgets are visible unless hidden).
inline void show_window(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_present(window);
#else
  gtk_widget_show_all(GTK_WIDGET(window));
#endif
}

inline void destroy_window(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_destroy(window);
#else
  gtk_widget_destroy(GTK_WIDGET(window));
#endif
}

// (more widget helpers go here)

// --- The window and input --------------------------------------------------------------------------------------

// The program's main loop, one on both toolkits (GTK 4 has no gtk_main).
inline GMainLoop* main_loop() {
  static GMainLoop* const loop = g_main_loop_new(nullptr, FALSE);
  return loop;
}
inline void run_main_loop() {
  g_main_loop_run(main_loop());
}
inline void quit_main_loop() {
  g_main_loop_quit(main_loop());
}

// (window and input helpers go here)

// --- The engine ------------------------------------------------------------------------------------------------

// Where the engine keeps the website data (cookies, local storage) and its cache: 4.1's website data manager,
// which the web context is made with, or 6.0's network session, which each web view is made with.
#if GTK_CHECK_VERSION(4, 0, 0)
using EngineSession = WebKitNetworkSession;
#else
using EngineSession = WebKitWebsiteDataManager;
#endif

// A session that keeps its data in `data_dir` and its cache in `cache_dir` (both exist).
inline EngineSession* new_engine_session(const char* data_dir, const char* cache_dir) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return webkit_network_session_new(data_dir, cache_dir);
#else
  return webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
#endif
}

// A session whose data last for this run only.
inline EngineSession* new_ephemeral_engine_session() {
#if GTK_CHECK_VERSION(4, 0, 0)
  return webkit_network_session_new_ephemeral();
#else
  return webkit_website_data_manager_new_ephemeral();
#endif
}

inline WebKitCookieManager* cookie_manager(EngineSession* session) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return webkit_network_session_get_cookie_manager(session);
#else
  return webkit_website_data_manager_get_cookie_manager(session);
#endif
}

// A web context for the views of `session` (4.1 ties the two together; 6.0 gives the session to each view).
inline WebKitWebContext* new_web_context(EngineSession* session) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)session;
  return webkit_web_context_new();
#else
  return webkit_web_context_new_with_website_data_manager(session);
#endif
}

// A new web view (floating) of `context` and `session` whose pages get the scripts and message handlers of
// `content`.
inline WebKitWebView* new_web_view(WebKitWebContext* context, EngineSession* session,
                                   WebKitUserContentManager* content) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session,
                                      "user-content-manager", content, nullptr));
#else
  (void)session;  // the context's own
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
#endif
}

// The object whose "download-started" (object, WebKitDownload*) reports the downloads of the views of `context`
// and `session`: the context on 4.1, the session on 6.0.
inline GObject* download_reporter(WebKitWebContext* context, EngineSession* session) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)context;
  return G_OBJECT(session);
#else
  (void)session;
  return G_OBJECT(context);
#endif
}

// Accepts `certificate` for `host` in the views of `context` and `session`.
inline void allow_tls_certificate_for_host(WebKitWebContext* context, EngineSession* session,
                                           GTlsCertificate* certificate, const char* host) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)context;
  webkit_network_session_allow_tls_certificate_for_host(session, certificate, host);
#else
  (void)session;
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
#endif
}

// Whether the page processes run in the engine's sandbox.
enum class EngineSandbox { On, Off };

// Settles the engine's sandbox for the page processes of `context`, before the first one starts. 4.1 has a switch
// per context (and reads no variable for it). 6.0 always runs them sandboxed, unless its environment variable
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set whenever it launches one, which it also does after a crash and
// for a new site: to turn the sandbox off, the caller sets the variable that this answers for the whole run.
// Answers nullptr when there is nothing to set.
inline const char* set_engine_sandbox(WebKitWebContext* context, EngineSandbox sandbox) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)context;
  return sandbox == EngineSandbox::Off ? "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS" : nullptr;
#else
  webkit_web_context_set_sandbox_enabled(context, sandbox == EngineSandbox::On);
  return nullptr;
#endif
}

// What a page script posts to a message handler: "script-message-received" hands the handler a
// WebKitJavascriptResult on 4.1 and the JSCValue itself on 6.0. `message_value` answers the value, owned by the
// message.
#if GTK_CHECK_VERSION(4, 0, 0)
using ScriptMessage = JSCValue;
inline JSCValue* message_value(ScriptMessage* message) {
  return message;
}
#else
using ScriptMessage = WebKitJavascriptResult;
inline JSCValue* message_value(ScriptMessage* message) {
  return webkit_javascript_result_get_js_value(message);
}
#endif

// A message handler `name` for the scripts of the script world `world` (without a reply; the handlers with a
// reply are registered alike on both).
inline void register_message_handler(WebKitUserContentManager* content, const char* name, const char* world) {
#if GTK_CHECK_VERSION(4, 0, 0)
  webkit_user_content_manager_register_script_message_handler(content, name, world);
#else
  webkit_user_content_manager_register_script_message_handler_in_world(content, name, world);
#endif
}

inline void unregister_message_handler(WebKitUserContentManager* content, const char* name, const char* world) {
#if GTK_CHECK_VERSION(4, 0, 0)
  webkit_user_content_manager_unregister_script_message_handler(content, name, world);
#else
  webkit_user_content_manager_unregister_script_message_handler_in_world(content, name, world);
#endif
}

// Has the engine write a download to the local file `file`: 4.1 takes a file address, 6.0 the path. Answers
// false when the path has no file address.
inline bool set_download_destination(WebKitDownload* download, const char* file) {
#if GTK_CHECK_VERSION(4, 0, 0)
  webkit_download_set_destination(download, file);
  return true;
#else
  g_autofree char* uri = g_filename_to_uri(file, nullptr, nullptr);
  if (uri == nullptr) return false;
  webkit_download_set_destination(download, uri);
  return true;
#endif
}

// Whether `error` is of the plug-in domain, which 4.1 has and 6.0 (no plug-ins) has not.
inline bool is_plugin_error(const GError* error) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)error;
  return false;
#else
  return error->domain == WEBKIT_PLUGIN_ERROR;
#endif
}

// The time of the input event being handled, for a program started at the user's request: GTK 4 keeps no
// current event, so the time is left to the display server there.
inline guint32 current_event_time() {
#if GTK_CHECK_VERSION(4, 0, 0)
  return GDK_CURRENT_TIME;
#else
  return gtk_get_current_event_time();
#endif
}

// (engine helpers go here)

}  // namespace orvanto::gtk::compat
