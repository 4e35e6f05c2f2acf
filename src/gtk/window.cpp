#include "gtk/window.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/log.h"
#include "gtk/activation.h"
#include "gtk/app.h"
#include "gtk/bridge.h"
#include "gtk/compat.h"
#include "gtk/context_menu.h"
#include "gtk/downloads.h"
#include "gtk/file_chooser.h"
#include "gtk/first_look.h"
#include "gtk/history_gestures.h"
#include "gtk/message_bar.h"
#include "gtk/notifications.h"
#include "gtk/page_keys.h"
#include "gtk/page_life.h"
#include "gtk/page_view.h"
#include "gtk/permissions.h"
#include "gtk/recovery.h"
#include "gtk/renderer.h"
#include "gtk/script_dialogs.h"
#include "gtk/show_in_folder.h"
#include "gtk/spelling.h"
#include "gtk/support_switch.h"
#include "gtk/window_fit.h"
#include "gtk/window_memory.h"
#include "gtk/zoom_gestures.h"
#include "gtk/zoom_indicator.h"
#include "orvanto/config.h"

namespace orvanto::gtk {

struct ShellWindow::Parts {
  std::unique_ptr<MessageArea> messages;  // first: the parts' bars are in it
  std::unique_ptr<BridgeRelay> bridge;
  std::unique_ptr<FirstLook> first_look;
  std::unique_ptr<PermissionGate> permissions;
  std::unique_ptr<DesktopNotifications> notifications;
  std::unique_ptr<Recovery> recovery;
  std::unique_ptr<WindowMemory> memory;
  std::unique_ptr<Downloads> downloads;
  std::unique_ptr<PageKeys> page_keys;
  std::unique_ptr<HistoryGestures> history;
  std::unique_ptr<ZoomGestures> zoom_gestures;
  std::unique_ptr<ZoomIndicator> zoom_indicator;
  std::unique_ptr<ContextMenu> context_menu;
  std::unique_ptr<FileChooser> file_chooser;
  std::unique_ptr<MessageBar> sandbox_notice;  // once the sandbox is off
  std::unique_ptr<PageLife> life;
  std::unique_ptr<ScriptDialogs> dialogs;
  std::unique_ptr<PageView> page_view;  // last: it hands the view's signals to the parts above, and goes first
};

ShellWindow::ShellWindow(ShellApp& app, platform::WindowBuilder builder)
    : m_app(app),
      m_builder(std::move(builder)),
      m_content(webkit_user_content_manager_new()),
      m_parts(std::make_unique<Parts>()) {
  Parts& parts = *m_parts;
  // The bridge's scripts come first, then the window builder's own.
  parts.bridge = std::make_unique<BridgeRelay>(m_content.get(), app, app.commands(), std::string(label()),
                                               [this] { return m_parts->recovery->page(); });
  for (const auto& script : m_builder.scripts)
    add_page_script(m_content.get(), script.source, script.scope, nullptr);
  parts.first_look = std::make_unique<FirstLook>(m_content.get());
  check_spelling_at_first_focus(m_content.get(), app.web_context());
  m_web_view = hold_new_widget(compat::new_web_view(app.web_context(), app.engine_session(), m_content.get()));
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
  parts.permissions = std::make_unique<PermissionGate>(m_content.get(), studio_url);
  parts.notifications = std::make_unique<DesktopNotifications>(
      view, studio_url, [this](const std::string& token) { bring_to_front(token); });
  // The recovery's bar sits above the web view; the downloads' bar lies over the bottom of the page.
  parts.messages = std::make_unique<MessageArea>(GTK_WIDGET(view));
  parts.downloads = std::make_unique<Downloads>(
      view, *parts.messages, std::string(config::STUDIO_HOST), parts.permissions->frames(),
      [view](const std::filesystem::path& file, std::uint32_t event_time,
             std::function<void(const std::string&)> failed) {
        show_in_folder(file, launch_startup_id(GTK_WIDGET(view), event_time), std::move(failed));
      },
      [&app](const std::filesystem::path& folder) {
        // Where no file manager picks the file out, the user may have its folder opened as any folder is.
        return app.open_external(platform::ExternalTarget::Folder, folder.string(), platform::Gesture::User);
      });
  parts.context_menu =
      std::make_unique<ContextMenu>(view, inspector ? shell::InspectorMenu::On : shell::InspectorMenu::Off);

  m_window = hold_new_widget(compat::new_window());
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
  compat::set_child(GTK_WIDGET(window), parts.messages->widget());
  const auto& first_size = m_builder.definition.inner_size;
  parts.memory = std::make_unique<WindowMemory>(
      window, view, minimum,
      shell::WindowSize{static_cast<int>(first_size.width), static_cast<int>(first_size.height)});
  parts.file_chooser = std::make_unique<FileChooser>(view, window);
  add_page_parts();
  install_window_keys(window, inspector ? shell::InspectorKey::On : shell::InspectorKey::Off,
                      [this](shell::WindowKeyAction action) { on_key(action); });
  parts.history = std::make_unique<HistoryGestures>(view);
  parts.page_keys = std::make_unique<PageKeys>(view, m_content.get(), window, *parts.messages,
                                               inspector ? FindReport::StandardError : FindReport::Quiet,
                                               [this](shell::PageKeyAction action) { navigate(action); });
  parts.zoom_indicator = std::make_unique<ZoomIndicator>(*parts.messages);
  parts.zoom_gestures = std::make_unique<ZoomGestures>(view, [this](shell::ZoomStep step) { zoom(step); });
  m_state_changes = toolkit::watch_window_state(window, [this](const toolkit::WindowState& state) {
    m_iconified = state.minimized;
    m_parts->memory->window_state_changed(state);
  });
  m_close_requests = toolkit::watch_close_requests(window, [this] {
    // The close button and the window manager's close: the state is written, and the page is asked first.
    m_parts->memory->flush();
    m_parts->life->close_asked();
  });
  m_connections.connect<&ShellWindow::on_destroy>(window, "destroy", this);

  webkit_web_view_load_uri(view, studio_url.c_str());
  compat::show_window(window);
}

ShellWindow::~ShellWindow() {
  stop_watching();
  if (m_parts) {
    // The program ends with the window open: its parts end (the memory writes the state) while the widgets live.
    m_parts.reset();
    compat::destroy_window(m_window.get());
  }
}

Downloads& ShellWindow::downloads() const {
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
  if (d.min_inner_size)
    compat::set_minimum_size(window, m_parts->messages->widget(), fit.minimum.width, fit.minimum.height);
  if (d.center) toolkit::center_window(window);
  return d.min_inner_size ? fit.minimum : shell::WindowSize{};
}

// The parts that live with the page: its life (closing, the session's end), its script dialogs, and the page view
// that hands them, and the parts made before, the engine's signals.
void ShellWindow::add_page_parts() {
  Parts& parts = *m_parts;
  parts.life = std::make_unique<PageLife>(
      m_web_view.get(), PageLife::Hooks{
                            // While a dialog waits for the user, the recovery knows the page is not hung.
                            .person_waits = [&parts] { parts.recovery->dialog_opened(); },
                            .person_answered = [&parts] { parts.recovery->dialog_closed(); },
                            .close_window = [this] { close(); },
                        });
  parts.dialogs = std::make_unique<ScriptDialogs>(
      m_web_view.get(), m_window.get(), m_builder.definition.start_url,
      ScriptDialogs::Hooks{
          .opened = [&parts](shell::ScriptDialogKind kind) { parts.life->dialog_opened(kind); },
          .closed = [&parts](shell::ScriptDialogKind kind,
                             shell::DialogAnswer answer) { parts.life->dialog_closed(kind, answer); },
          .leaving = [&parts] { return parts.life->leaving(); },
          .others = [&parts] { return parts.permissions->frames().other_frames(); },
      });
  parts.page_view = std::make_unique<PageView>(m_web_view.get(), PageView::Parts{
                                                                     .permissions = *parts.permissions,
                                                                     .first_look = *parts.first_look,
                                                                     .recovery = *parts.recovery,
                                                                     .page_life = *parts.life,
                                                                     .dialogs = *parts.dialogs,
                                                                     .downloads = *parts.downloads,
                                                                     .builder = m_builder,
                                                                 });
}

void ShellWindow::stop_watching() {
  m_state_changes.reset();
  m_close_requests.reset();
  m_connections.disconnect_all();
}

void ShellWindow::close() {
  // The parts end while the widgets live; nothing that they do as they end comes back to the window's handlers.
  // Then the toplevel goes. (GTK 4 destroys a window that is still held, as this one is, without a "destroy"
  // signal: the window's end cannot wait for one.)
  stop_watching();
  m_parts.reset();
  compat::destroy_window(m_window.get());
  m_app.window_closed(this);  // deletes `this`
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
  // Something else destroyed the window. GTK destroys the children after this handler: the parts end while they
  // live.
  auto* self = static_cast<ShellWindow*>(data);
  // Nothing that the parts do as they end comes back to the window's handlers.
  self->stop_watching();
  self->m_parts.reset();
  self->m_app.window_closed(self);  // deletes `self`
}

void ShellWindow::on_key(shell::WindowKeyAction action) {
  Parts& parts = *m_parts;
  switch (action) {
    case shell::WindowKeyAction::Reload:
      parts.recovery->reload(shell::ReloadCache::Use);
      break;
    case shell::WindowKeyAction::ReloadBypassingCache:
      parts.recovery->reload(shell::ReloadCache::Bypass);
      break;
    case shell::WindowKeyAction::ZoomIn:
      zoom(shell::ZoomStep::In);
      break;
    case shell::WindowKeyAction::ZoomOut:
      zoom(shell::ZoomStep::Out);
      break;
    case shell::WindowKeyAction::ZoomReset:
      zoom(std::nullopt);
      break;
    case shell::WindowKeyAction::ToggleFullscreen:
      parts.memory->toggle_fullscreen();
      break;
    case shell::WindowKeyAction::Quit:
      parts.life->close_asked();  // as the close button: the page is asked, then the state is written and the loop ends
      break;
    case shell::WindowKeyAction::Inspector:
      webkit_web_inspector_show(webkit_web_view_get_inspector(m_web_view.get()));
      break;
  }
}

// The keys, the wheel and the pinch zoom alike; the level shows over the page while it changes.
void ShellWindow::zoom(std::optional<shell::ZoomStep> step) {
  Parts& parts = *m_parts;
  if (step)
    parts.memory->zoom(*step);
  else
    parts.memory->reset_zoom();
  parts.zoom_indicator->show(webkit_web_view_get_zoom_level(m_web_view.get()));
}

// Back and forward through the window's pages, and home to the start page.
void ShellWindow::navigate(shell::PageKeyAction action) {
  Parts& parts = *m_parts;
  if (action == shell::PageKeyAction::Back) parts.history->step(shell::HistoryStep::Back);
  if (action == shell::PageKeyAction::Forward) parts.history->step(shell::HistoryStep::Forward);
  if (action == shell::PageKeyAction::Home) parts.recovery->go_home();
}

Status ShellWindow::restore() {
  compat::unminimize(m_window.get());
  // The window manager answers asynchronously; a focus request issued right after this one must already treat
  // the window as restored.
  m_iconified = false;
  return {};
}

Status ShellWindow::show() {
  compat::show_and_raise(m_window.get());
  return {};
}

Status ShellWindow::focus() {
  if (!gtk_widget_get_visible(GTK_WIDGET(m_window.get())) || m_iconified) return {};
  present_with_token(m_window.get(), m_app.take_activation_token());
  return {};
}

void ShellWindow::bring_to_front(const std::string& token) {
  compat::unminimize(m_window.get());
  m_iconified = false;
  present_with_token(m_window.get(), token);
}

}  // namespace orvanto::gtk
