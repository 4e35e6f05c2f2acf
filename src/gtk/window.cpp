#include "gtk/window.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/no_throw.h"
#include "gtk/app.h"
#include "gtk/bridge.h"
#include "gtk/closing.h"
#include "gtk/context_menu.h"
#include "gtk/display_backends.h"
#include "gtk/downloads.h"
#include "gtk/file_chooser.h"
#include "gtk/find_bar.h"
#include "gtk/first_look.h"
#include "gtk/keys.h"
#include "gtk/message_bar.h"
#include "gtk/notifications.h"
#include "gtk/page_keys.h"
#include "gtk/permissions.h"
#include "gtk/recovery.h"
#include "gtk/renderer.h"
#include "gtk/script_dialogs.h"
#include "gtk/session_client.h"
#include "gtk/show_in_folder.h"
#include "gtk/spelling.h"
#include "gtk/support_switch.h"
#include "gtk/window_fit.h"
#include "gtk/window_memory.h"
#include "orvanto/config.h"
#include "os/startup_id.h"
#include "shell/bridge.h"
#include "shell/bridge_wire.h"

namespace orvanto::gtk {

namespace {

void add_user_script(WebKitUserContentManager* manager, std::string_view source, platform::FrameScope scope,
                     const char* world) {
  std::string text(source);
  auto frames = scope == platform::FrameScope::MainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                             : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  g_autoptr(WebKitUserScript) script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);  // the manager keeps its own reference
}

// A bridge script with the longest request that the shell reads put in for its placeholder.
std::string with_longest_request(std::string_view script, std::size_t longest) {
  constexpr std::string_view PLACEHOLDER = "LONGEST_REQUEST;";
  std::string text(script);
  std::size_t at = text.find(PLACEHOLDER);
  if (at != std::string::npos) text.replace(at, PLACEHOLDER.size(), std::to_string(longest) + ";");
  return text;
}

using BytesPtr = GPtr<GBytes, g_bytes_unref>;

// A string member of the relay's message object as UTF-8 bytes with their length (a page's string may hold
// U+0000, which a C string would cut short), or none. Read in place: a piece's arguments are large.
BytesPtr string_member(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) member = jsc_value_object_get_property(object, name);
  if (member == nullptr || !jsc_value_is_string(member)) return nullptr;
  return BytesPtr(jsc_value_to_string_as_bytes(member));
}

std::string_view view_of(const BytesPtr& bytes) {
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes.get(), &size);
  return {static_cast<const char*>(data), size};
}

// The X server's current time, so that the window manager accepts a focus request that did not come from an
// input event of ours (a later launch handing over). Other displays take the current time.
guint32 user_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}

// Brings the window to the front and focuses it. With the token of the launch that asked for it, the display
// server grants that even though the request came from no input event of ours: Wayland's activation protocol
// takes the token, an X11 window manager the launch's time stamp. The launcher's startup notification ends.
void present_with_token(GtkWindow* window, const std::string& token) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_WAYLAND
  if (!token.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
    // The display hands the token to the next focus request, which presenting makes.
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    gdk_notify_startup_complete_with_id(token.c_str());
    return;
  }
#endif
#ifdef GDK_WINDOWING_X11
  if (!token.empty() && GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_set_startup_notification_id(display, token.c_str());
    // Sets the window's user time from the id and sends the launcher's "remove" message.
    gtk_window_set_startup_id(window, token.c_str());
    gtk_window_present_with_time(window, os::startup_id_time(token).value_or(user_time(window)));
    return;
  }
#endif
  (void)display;
  gtk_window_present_with_time(window, user_time(window));
}

}  // namespace

struct ShellWindow::Parts {
  std::unique_ptr<MessageArea> messages;  // first: the parts' bars are in it
  std::unique_ptr<FirstLook> first_look;
  std::unique_ptr<PermissionGate> permissions;
  std::unique_ptr<DesktopNotifications> notifications;
  std::unique_ptr<Recovery> recovery;
  std::unique_ptr<WindowMemory> memory;
  std::unique_ptr<WindowDownloads> downloads;
  std::unique_ptr<PageKeys> page_keys;
  std::unique_ptr<ContextMenu> context_menu;
  std::unique_ptr<FileChooser> file_chooser;
  std::unique_ptr<FindBar> find_bar;           // from the first time that the user looks for something
  std::unique_ptr<MessageBar> sandbox_notice;  // once the sandbox is off
  std::unique_ptr<WindowCloser> closer;
  std::unique_ptr<ScriptDialogs> dialogs;
  bool dialog_up = false;                  // a dialog of the page waits for the user
  std::unique_ptr<SessionClient> session;  // from the first finished load: nothing of it on the way to the page
};

ShellWindow::ShellWindow(ShellApp& app, platform::WindowBuilder builder)
    : m_app(app),
      m_builder(std::move(builder)),
      m_content(webkit_user_content_manager_new()),
      m_parts(std::make_unique<Parts>()) {
  Parts& parts = *m_parts;
  add_scripts();
  parts.first_look = std::make_unique<FirstLook>(m_content.get());
  check_spelling_at_first_focus(m_content.get(), app.web_context());
  m_web_view = hold_new_widget(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                                            "user-content-manager", m_content.get(), nullptr)));
  WebKitWebView* view = m_web_view.get();
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Script requests for new windows must reach the new-window hook (which refuses them all), not be swallowed
  // by the engine's pop-up blocker.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  apply_acceleration_policy(settings, app.acceleration());
  // The inspector is there only with the support switch.
  const bool inspector = inspector_switch_on();
  if (inspector) {
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    send_console_to_standard_error(settings);
  }
  const std::string& studio_url = m_builder.definition.start_url;
  parts.permissions = std::make_unique<PermissionGate>(view, m_content.get(), studio_url);
  parts.notifications = std::make_unique<DesktopNotifications>(
      view, studio_url, [this](const std::string& token) { bring_to_front(token); });
  // The recovery's bar sits above the web view; the downloads' bar lies over the bottom of the page.
  parts.messages = std::make_unique<MessageArea>(GTK_WIDGET(view));
  parts.downloads = std::make_unique<WindowDownloads>(
      view, *parts.messages, std::string(config::STUDIO_HOST), parts.permissions->frames(),
      [&app, view](const std::filesystem::path& file, std::uint32_t event_time) {
        // Where no file manager picks the file out, its folder opens as any folder does.
        show_in_folder(file, launch_startup_id(GTK_WIDGET(view), event_time), [&app, folder = file.parent_path()] {
          auto opened = app.open_external(platform::ExternalTarget::Folder, folder.string(), platform::Gesture::User);
          if (!opened.has_value()) log_line("could not show the downloads folder: " + opened.error());
        });
      });
  parts.context_menu =
      std::make_unique<ContextMenu>(view, inspector ? shell::InspectorMenu::On : shell::InspectorMenu::Off);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);

  m_window = hold_new_widget(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = m_window.get();
  const shell::WindowSize minimum = apply_definition();
  parts.first_look->cover(window, view);
  parts.recovery =
      std::make_unique<Recovery>(view, *parts.messages, studio_url, studio_load_bound(), m_builder.on_page_ended);
  if (std::string notice = app.take_sandbox_notice(); !notice.empty()) {
    // The user learns it once, and closes it when read; standard error has the details.
    parts.sandbox_notice =
        std::make_unique<MessageBar>(*parts.messages, BarPlace::AboveView, BarClose::Offered, [this](BarResponse) {
          if (m_parts && m_parts->sandbox_notice) m_parts->sandbox_notice->hide();
        });
    parts.sandbox_notice->show(GTK_MESSAGE_INFO, notice, std::nullopt);
  }
  gtk_container_add(GTK_CONTAINER(window), parts.messages->widget());
  const auto& first_size = m_builder.definition.inner_size;
  parts.memory = std::make_unique<WindowMemory>(
      window, view, minimum,
      shell::WindowSize{static_cast<int>(first_size.width), static_cast<int>(first_size.height)});
  parts.file_chooser = std::make_unique<FileChooser>(view, window);
  parts.closer = std::make_unique<WindowCloser>(view, [this] {
    // The session manager that asked learns that the studio may end before it does.
    if (m_parts && m_parts->session) m_parts->session->window_closing();
    gtk_widget_destroy(GTK_WIDGET(m_window.get()));
  });
  add_script_dialogs();
  install_keys(window, inspector ? InspectorKey::On : InspectorKey::Off, [this](KeyAction action) { on_key(action); });
  parts.page_keys =
      std::make_unique<PageKeys>(GTK_WIDGET(view), [this](shell::PageKeyAction action) { on_page_key(action); });
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state_event), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

  webkit_web_view_load_uri(view, studio_url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
}

ShellWindow::~ShellWindow() {
  disconnect();
  if (m_parts) {
    // The program ends with the window open: its parts end (the memory writes the state) while the widgets live.
    m_parts.reset();
    gtk_widget_destroy(GTK_WIDGET(m_window.get()));
  }
}

void ShellWindow::disconnect() {
  for (gpointer object : {static_cast<gpointer>(m_window.get()), static_cast<gpointer>(m_web_view.get()),
                          static_cast<gpointer>(m_content.get())})
    g_signal_handlers_disconnect_by_data(object, this);
}

WindowDownloads& ShellWindow::downloads() const {
  return *m_parts->downloads;
}

shell::WindowSize ShellWindow::apply_definition() {
  const auto& d = m_builder.definition;
  GtkWindow* window = m_window.get();
  gtk_window_set_title(window, d.title.c_str());
  auto logical = [](manifest::LogicalSize size) {
    return shell::WindowSize{static_cast<int>(size.width), static_cast<int>(size.height)};
  };
  // On a HiDPI or small screen the defined minimum and size may not fit the monitor: both shrink to it.
  const auto fit = shell::fit_window(logical(d.min_inner_size.value_or(manifest::LogicalSize{1, 1})),
                                     logical(d.inner_size), monitor_work_area());
  gtk_window_set_default_size(window, fit.size.width, fit.size.height);
  GdkGeometry geometry{};
  int hints = 0;
  if (d.min_inner_size) {
    geometry.min_width = fit.minimum.width;
    geometry.min_height = fit.minimum.height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  // GTK computes the centred position itself, so this holds where no window manager runs too.
  if (d.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  return d.min_inner_size ? fit.minimum : shell::WindowSize{};
}

// The page's dialogs are the window's: while one waits for the user, the recovery knows the page is not hung,
// and a close that asked the page waits for the user's choice.
void ShellWindow::add_script_dialogs() {
  Parts& parts = *m_parts;
  ScriptDialogs::Hooks hooks{
      .opened =
          [&parts] {
            parts.recovery->dialog_opened();
            parts.closer->dialog_opened();
            parts.dialog_up = true;
            if (parts.session) parts.session->page_asks();
          },
      .closed =
          [&parts](shell::ScriptDialogKind kind, shell::DialogAnswer answer) {
            // A process that ended tells the recovery so itself.
            if (answer != shell::DialogAnswer::Gone) parts.recovery->dialog_closed();
            parts.dialog_up = false;
            parts.closer->dialog_closed(kind, answer);
          },
      .leaving = [&parts] { return parts.closer->leaving(); },
  };
  parts.dialogs = std::make_unique<ScriptDialogs>(m_web_view.get(), m_window.get(), m_builder.definition.start_url,
                                                  std::move(hooks));
}

void ShellWindow::add_scripts() {
  WebKitUserContentManager* content = m_content.get();
  const std::size_t longest = shell::longest_request(m_app.commands());
  add_user_script(content, with_longest_request(shell::BRIDGE_PAGE_SCRIPT, longest), platform::FrameScope::AllFrames,
                  nullptr);
  std::string world(BRIDGE_WORLD);
  add_user_script(content, with_longest_request(BRIDGE_RELAY_SCRIPT, longest), platform::FrameScope::AllFrames,
                  world.c_str());
  for (const auto& script : m_builder.scripts)
    add_user_script(content, script.source, script.scope, nullptr);

  std::string handler(BRIDGE_HANDLER);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), world.c_str());
  std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), this);
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the engine's default
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view url = uri != nullptr ? uri : "";
  const platform::Gesture gesture =
      webkit_navigation_action_is_user_gesture(action) ? platform::Gesture::User : platform::Gesture::Script;
  const bool use = no_throw(false, [&] {
    self->downloads().navigation_requested(url, gesture);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      if (self->m_builder.on_new_window) self->m_builder.on_new_window(url, gesture);
      return false;
    }
    return !self->m_builder.on_navigation || self->m_builder.on_navigation(url, gesture);
  });
  if (use) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // Links with a target of their own were refused by the policy decision already; a script's request for a new
  // window arrives here only. Either way no window is ever created.
  auto* self = static_cast<ShellWindow*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const platform::Gesture gesture =
      webkit_navigation_action_is_user_gesture(action) ? platform::Gesture::User : platform::Gesture::Script;
  no_throw([&] {
    if (self->m_builder.on_new_window) self->m_builder.on_new_window(uri != nullptr ? uri : "", gesture);
  });
  return nullptr;
}

gboolean ShellWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  auto url = string_member(value, "url");
  auto top = string_member(value, "top");
  auto request = string_member(value, "request");
  JSCContext* context = jsc_value_get_context(value);
  if (url && top && !request) {
    // The relay asks whether its document may call at all: true, or what its calls are answered instead.
    auto refusals = no_throw(std::optional<std::string>{}, [&] {
      return shell::never_callable_refusals(self->m_app.manifest().permissions,
                                            platform::BridgeCall{.command = {},
                                                                 .window_label = self->label(),
                                                                 .page = self->m_parts->recovery->page(),
                                                                 .page_url = view_of(url),
                                                                 .top_url = view_of(top)});
    });
    g_autoptr(JSCValue) admission =
        refusals ? jsc_value_new_string(context, refusals->c_str()) : jsc_value_new_boolean(context, TRUE);
    webkit_script_message_reply_return_value(reply, admission);
    return TRUE;
  }
  std::optional<std::string> answer;
  // The relay always sends all three; the bridge catches whatever a command throws.
  if (url && top && request) {
    answer = shell::answer_bridge_request(self->m_app, self->m_app.commands(),
                                          platform::BridgeCall{.command = {},
                                                               .window_label = self->label(),
                                                               .page = self->m_parts->recovery->page(),
                                                               .page_url = view_of(url),
                                                               .top_url = view_of(top)},
                                          view_of(request));
  }
  if (!answer) {
    g_autoptr(JSCValue) nothing = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, nothing);
    return TRUE;
  }
  // With its length: an error text may hold U+0000, which a C string would cut short.
  g_autoptr(GBytes) bytes = g_bytes_new(answer->data(), answer->size());
  g_autoptr(JSCValue) result = jsc_value_new_string_from_bytes(context, bytes);
  webkit_script_message_reply_return_value(reply, result);
  return TRUE;
}

// The loads go to the first look before the recovery, which may load something else in answer.
void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  Parts& parts = *static_cast<ShellWindow*>(data)->m_parts;
  parts.first_look->load_changed(event);
  parts.recovery->load_changed(event);
  parts.closer->load_changed(event);
  if (event == WEBKIT_LOAD_FINISHED && !parts.session) static_cast<ShellWindow*>(data)->join_session();
}

// The end of the desktop session closes the window as the user would, or holds while the page asks the user.
void ShellWindow::join_session() {
  Parts& parts = *m_parts;
  parts.session = std::make_unique<SessionClient>(SessionClient::Hooks{
      .ask_window = [&parts] { parts.closer->request(); },
      .close_now = [this] { gtk_widget_destroy(GTK_WIDGET(m_window.get())); },
      .person_asked = [&parts] { return parts.dialog_up; },
  });
}

gboolean ShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
  Parts& parts = *static_cast<ShellWindow*>(data)->m_parts;
  parts.first_look->load_failed();
  return parts.recovery->load_failed(uri, error) ? TRUE : FALSE;
}

gboolean ShellWindow::on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  self->m_iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  self->m_parts->memory->window_state_changed(event->new_window_state);
  return FALSE;
}

gboolean ShellWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  // The close button, the window manager's close and Ctrl+Q: the page is asked first.
  auto* self = static_cast<ShellWindow*>(data);
  try {
    self->m_parts->closer->request();
  } catch (...) {
    return FALSE;  // no exception crosses a GLib frame; the window closes as it would without the page
  }
  return TRUE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
  // The user closed the window. GTK destroys the children after this handler: the parts end while they live.
  auto* self = static_cast<ShellWindow*>(data);
  self->disconnect();  // nothing that the parts do as they end comes back to the window's handlers
  self->m_parts.reset();
  self->m_app.window_closed(self);  // deletes `self`
}

void ShellWindow::on_key(KeyAction action) {
  Parts& parts = *m_parts;
  switch (action) {
    case KeyAction::Reload:
      parts.recovery->reload(shell::ReloadCache::Use);
      break;
    case KeyAction::ReloadBypassingCache:
      parts.recovery->reload(shell::ReloadCache::Bypass);
      break;
    case KeyAction::ZoomIn:
      parts.memory->zoom(shell::ZoomStep::In);
      break;
    case KeyAction::ZoomOut:
      parts.memory->zoom(shell::ZoomStep::Out);
      break;
    case KeyAction::ZoomReset:
      parts.memory->reset_zoom();
      break;
    case KeyAction::ToggleFullscreen:
      parts.memory->toggle_fullscreen();
      break;
    case KeyAction::Quit:
      parts.closer->request();  // as the close button: the page is asked, then the state is written and the loop ends
      break;
    case KeyAction::Inspector:
      webkit_web_inspector_show(webkit_web_view_get_inspector(m_web_view.get()));
      break;
  }
}

void ShellWindow::print() {
  // As the engine does for the page's window.print(): the toolkit's print dialog, modal over the window, then
  // the printing, which holds the operation until it has finished.
  WebKitPrintOperation* operation = webkit_print_operation_new(m_web_view.get());
  if (webkit_print_operation_run_dialog(operation, m_window.get()) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
  } else {
    g_object_unref(operation);
  }
}

FindBar& ShellWindow::find_bar() {
  Parts& parts = *m_parts;
  if (!parts.find_bar) {
    parts.find_bar = std::make_unique<FindBar>(m_web_view.get(), *parts.messages,
                                               inspector_switch_on() ? FindReport::StandardError : FindReport::Quiet,
                                               [this](shell::PageKeyAction action) { on_page_key(action); });
  }
  return *parts.find_bar;
}

void ShellWindow::on_page_key(shell::PageKeyAction action) {
  WebKitWebView* view = m_web_view.get();
  switch (action) {
    case shell::PageKeyAction::Undo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case shell::PageKeyAction::Redo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case shell::PageKeyAction::Find:
      find_bar().open();
      break;
    case shell::PageKeyAction::FindNext:
      find_bar().step(shell::FindStep::Next);
      break;
    case shell::PageKeyAction::FindPrevious:
      find_bar().step(shell::FindStep::Previous);
      break;
    case shell::PageKeyAction::CloseFind:
      if (m_parts->find_bar) m_parts->find_bar->close();
      break;
    case shell::PageKeyAction::Print:
      print();
      break;
    case shell::PageKeyAction::Unbound:
      break;
  }
}

Status ShellWindow::restore() {
  gtk_window_deiconify(m_window.get());
  // The window manager answers asynchronously; a focus request issued right after this one must already treat
  // the window as restored.
  m_iconified = false;
  return {};
}

Status ShellWindow::show() {
  gtk_widget_show(GTK_WIDGET(m_window.get()));
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window.get()))) gdk_window_raise(gdk_window);
  return {};
}

Status ShellWindow::focus() {
  if (!gtk_widget_get_visible(GTK_WIDGET(m_window.get())) || m_iconified) return {};
  present_with_token(m_window.get(), m_app.take_activation_token());
  return {};
}

void ShellWindow::bring_to_front(const std::string& token) {
  gtk_window_deiconify(m_window.get());
  m_iconified = false;
  present_with_token(m_window.get(), token);
}

}  // namespace orvanto::gtk
