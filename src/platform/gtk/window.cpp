#include "platform/gtk/window.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib defines Status as a macro for int, which would hide our own Status type.
#undef Status
#endif

#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/bridge.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/first_look.h"
#include "platform/gtk/keys.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/permissions.h"
#include "platform/gtk/recovery.h"
#include "platform/gtk/renderer.h"
#include "platform/gtk/spelling.h"
#include "platform/gtk/web_policy.h"
#include "platform/gtk/window_fit.h"
#include "platform/gtk/window_memory.h"

namespace orvanto::platform::gtk {

namespace {

void add_user_script(WebKitUserContentManager* manager, std::string_view source, FrameScope scope, const char* world) {
  std::string text(source);
  auto frames =
      scope == FrameScope::MainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  g_autoptr(WebKitUserScript) script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);  // the manager keeps its own reference
}

struct GBytesUnref {
  void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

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

// The time stamp of an X11 startup notification id: the digits after its last "_TIME", or none.
std::optional<guint32> startup_id_time(std::string_view id) {
  std::size_t at = id.rfind("_TIME");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = id.substr(at + 5);
  guint32 time = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return time;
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
    gtk_window_present_with_time(window, startup_id_time(token).value_or(user_time(window)));
    return;
  }
#endif
  (void)display;
  gtk_window_present_with_time(window, user_time(window));
}

}  // namespace

ShellWindow::ShellWindow(WebKitWebContext* context, shell::AccelerationPolicy acceleration, WindowBuilder builder,
                         BridgeDispatch dispatch, std::function<void()> on_destroyed,
                         std::function<std::string()> take_activation_token)
    : m_builder(std::move(builder)),
      m_dispatch(std::move(dispatch)),
      m_on_destroyed(std::move(on_destroyed)),
      m_take_activation_token(std::move(take_activation_token)) {
  m_content = webkit_user_content_manager_new();
  add_scripts();
  m_first_look = std::make_unique<FirstLook>(m_content);
  m_web_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", m_content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(m_web_view);
  // Script requests for new windows must reach the new-window hook (which refuses them all), not be swallowed
  // by the engine's pop-up blocker.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  apply_acceleration_policy(settings, acceleration);
  // The inspector is there only with the support switch.
  const bool inspector = inspector_switch_on();
  if (inspector) {
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    send_console_to_standard_error(settings);
  }
  m_permissions = std::make_unique<PermissionGate>(m_web_view, m_content, m_builder.definition.start_url);
  m_notifications = std::make_unique<DesktopNotifications>(m_web_view, m_builder.definition.start_url,
                                                           [this](const std::string& token) { bring_to_front(token); });
  check_spelling_after_first_load(m_web_view);
  leave_out_download_menu_items(m_web_view);

  g_signal_connect(m_web_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(m_web_view, "create", G_CALLBACK(on_create), this);

  m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const shell::WindowSize minimum = apply_definition();
  // The message bar of the page keeper sits above the web view.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  m_first_look->cover(m_window, m_web_view);
  m_keeper =
      std::make_unique<PageKeeper>(m_web_view, GTK_BOX(box), m_builder.definition.start_url, m_builder.on_page_ended);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(m_web_view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(m_window), box);
  m_memory = std::make_unique<WindowMemory>(m_window, m_web_view, minimum);
  install_keys(m_window, inspector ? InspectorKey::On : InspectorKey::Off,
               [this](KeyAction action) { on_key(action); });
  g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state_event), this);
  g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);

  webkit_web_view_load_uri(m_web_view, m_builder.definition.start_url.c_str());
  gtk_widget_show_all(GTK_WIDGET(m_window));
}

ShellWindow::~ShellWindow() {
  m_first_look.reset();  // it uses the content manager
  m_notifications.reset();
  m_permissions.reset();
  if (m_content != nullptr) {
    g_signal_handlers_disconnect_by_data(m_content, this);
    g_object_unref(m_content);
  }
  if (m_window != nullptr) {
    m_memory->flush();  // ended by a signal or by the program: the window is destroyed without a close request
    g_signal_handlers_disconnect_by_data(m_window, this);
    g_signal_handlers_disconnect_by_data(m_web_view, this);
    gtk_widget_destroy(GTK_WIDGET(m_window));
  }
}

void ShellWindow::set_downloads(std::unique_ptr<WindowDownloads> downloads) {
  m_downloads = std::move(downloads);
}

shell::WindowSize ShellWindow::apply_definition() {
  const auto& d = m_builder.definition;
  gtk_window_set_title(m_window, d.title.c_str());
  auto logical = [](manifest::LogicalSize size) {
    return shell::WindowSize{static_cast<int>(size.width), static_cast<int>(size.height)};
  };
  // On a HiDPI or small screen the defined minimum and size may not fit the monitor: both shrink to it.
  const auto fit = shell::fit_window(logical(d.min_inner_size.value_or(manifest::LogicalSize{1, 1})),
                                     logical(d.inner_size), monitor_work_area());
  gtk_window_set_default_size(m_window, fit.size.width, fit.size.height);
  GdkGeometry geometry{};
  int hints = 0;
  if (d.min_inner_size) {
    geometry.min_width = fit.minimum.width;
    geometry.min_height = fit.minimum.height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(m_window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  // GTK computes the centred position itself, so this holds where no window manager runs too.
  if (d.center) gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
  return d.min_inner_size ? fit.minimum : shell::WindowSize{};
}

void ShellWindow::add_scripts() {
  add_user_script(m_content, BRIDGE_PAGE_SCRIPT, FrameScope::AllFrames, nullptr);
  std::string world(BRIDGE_WORLD);
  add_user_script(m_content, BRIDGE_RELAY_SCRIPT, FrameScope::AllFrames, world.c_str());
  for (const auto& script : m_builder.scripts)
    add_user_script(m_content, script.source, script.scope, nullptr);

  std::string handler(BRIDGE_HANDLER);
  webkit_user_content_manager_register_script_message_handler_with_reply(m_content, handler.c_str(), world.c_str());
  std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(m_content, signal.c_str(), G_CALLBACK(on_script_message), this);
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
  const Gesture gesture = webkit_navigation_action_is_user_gesture(action) ? Gesture::User : Gesture::Script;
  try {
    if (self->m_downloads) self->m_downloads->navigation_requested(url, gesture);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      if (self->m_builder.on_new_window) self->m_builder.on_new_window(url, gesture);
      webkit_policy_decision_ignore(decision);
    } else if (!self->m_builder.on_navigation || self->m_builder.on_navigation(url, gesture)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
  } catch (...) {
    webkit_policy_decision_ignore(decision);  // no exception crosses a GLib frame
  }
  return TRUE;
}

GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // Links with a target of their own were refused by the policy decision already; a script's request for a new
  // window arrives here only. Either way no window is ever created.
  auto* self = static_cast<ShellWindow*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const Gesture gesture = webkit_navigation_action_is_user_gesture(action) ? Gesture::User : Gesture::Script;
  try {
    if (self->m_builder.on_new_window) self->m_builder.on_new_window(uri != nullptr ? uri : "", gesture);
  } catch (...) {
    // No exception crosses a GLib frame.
  }
  return nullptr;
}

gboolean ShellWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  auto url = string_member(value, "url");
  auto top = string_member(value, "top");
  auto request = string_member(value, "request");
  std::optional<std::string> answer;
  // The relay always sends all three; the bridge catches whatever a command throws.
  if (url && top && request) {
    answer = self->m_dispatch(BridgeCall{.command = {},
                                         .window_label = self->label(),
                                         .page = self->m_keeper->page(),
                                         .page_url = view_of(url),
                                         .top_url = view_of(top)},
                              view_of(request));
  }
  JSCContext* context = jsc_value_get_context(value);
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

gboolean ShellWindow::on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  self->m_iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  self->m_memory->window_state_changed(event->new_window_state);
  return FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  self->m_window = nullptr;
  if (self->m_on_destroyed) self->m_on_destroyed();  // may delete `self`
}

void ShellWindow::on_key(KeyAction action) {
  if (m_window == nullptr) return;
  switch (action) {
    case KeyAction::Reload:
      m_keeper->reload(shell::ReloadCache::Use);
      break;
    case KeyAction::ReloadBypassingCache:
      m_keeper->reload(shell::ReloadCache::Bypass);
      break;
    case KeyAction::ZoomIn:
      m_memory->zoom(shell::ZoomStep::In);
      break;
    case KeyAction::ZoomOut:
      m_memory->zoom(shell::ZoomStep::Out);
      break;
    case KeyAction::ZoomReset:
      m_memory->reset_zoom();
      break;
    case KeyAction::ToggleFullscreen:
      m_memory->toggle_fullscreen();
      break;
    case KeyAction::Quit:
      gtk_window_close(m_window);  // as the close button: the state is written and the loop ends
      break;
    case KeyAction::Inspector:
      webkit_web_inspector_show(webkit_web_view_get_inspector(m_web_view));
      break;
  }
}

Status ShellWindow::restore() {
  if (m_window == nullptr) return fail("window destroyed");
  gtk_window_deiconify(m_window);
  // The window manager answers asynchronously; a focus request issued right after this one must already treat
  // the window as restored.
  m_iconified = false;
  return {};
}

Status ShellWindow::show() {
  if (m_window == nullptr) return fail("window destroyed");
  gtk_widget_show(GTK_WIDGET(m_window));
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window))) gdk_window_raise(gdk_window);
  return {};
}

Status ShellWindow::focus() {
  if (m_window == nullptr) return fail("window destroyed");
  if (!gtk_widget_get_visible(GTK_WIDGET(m_window)) || m_iconified) return {};
  std::string token = m_take_activation_token ? m_take_activation_token() : std::string();
  present_with_token(m_window, token);
  return {};
}

void ShellWindow::bring_to_front(const std::string& token) {
  if (m_window == nullptr) return;
  gtk_window_deiconify(m_window);
  m_iconified = false;
  present_with_token(m_window, token);
}

}  // namespace orvanto::platform::gtk
