#include "gtk/app.h"

#include "base/log.h"
#include "base/no_throw.h"
#include "gtk/downloads.h"
#include "gtk/local_scheme.h"
#include "gtk/notifications.h"
#include "gtk/opener.h"
#include "gtk/website_data.h"
#include "gtk/window.h"
#include "orvanto/config.h"
#include "os/system.h"

namespace orvanto::gtk {

std::unique_ptr<ShellApp> ShellApp::create(manifest::Manifest manifest, platform::CommandTable commands,
                                           const shell::RendererChoice& renderer, const shell::SandboxChoice& sandbox) {
  std::unique_ptr<ShellApp> app(new ShellApp(std::move(manifest), std::move(commands), renderer));
  app->start_web_engine(sandbox.sandbox);
  app->m_sandbox_notice = shell::sandbox_notice(sandbox);
  return app;
}

ShellApp::ShellApp(manifest::Manifest manifest, platform::CommandTable commands, const shell::RendererChoice& renderer)
    : m_manifest(std::move(manifest)),
      m_commands(std::move(commands)),
      m_acceleration(renderer.policy),
      m_engine_environment(renderer) {}

ShellApp::~ShellApp() {
  m_windows.clear();  // before the context that their web views use
}

void ShellApp::start_web_engine(shell::WebSandbox sandbox) {
  // The engine's variable for its sandbox, where it has one, is read as the context is made.
  const compat::EngineSandbox engine_sandbox =
      sandbox == shell::WebSandbox::On ? compat::EngineSandbox::On : compat::EngineSandbox::Off;
  if (const char* variable = compat::engine_sandbox_variable(engine_sandbox))
    m_engine_environment.keep_for_run(variable);
  // Website data (local storage, cookies) lives in the user's XDG folders, so it survives a restart.
  m_session.reset(new_website_session());
  m_context.reset(compat::new_web_context(m_session.get()));
  // Before any page process exists, which the engine requires. No path of the program's own is added to the
  // sandbox: the page processes read nothing of it (the local scheme is served from here, website data belongs to
  // the network process), and what they do need (fonts, the display, the GPU) the engine binds by itself.
  compat::set_engine_sandbox(m_context.get(), engine_sandbox);
  route_downloads(compat::download_reporter(m_context.get(), m_session.get()),
                  [this](WebKitWebView* view) -> Downloads* {
                    for (const auto& [label, window] : m_windows) {
                      if (window->web_view() == view) return &window->downloads();
                    }
                    return nullptr;
                  });
  allow_studio_notifications(m_context.get(), manifest::studio_page_url());
  if (m_manifest.assets != nullptr) register_local_scheme(m_context.get(), *m_manifest.assets);
#if ORVANTO_HAS_TRUSTED_CERT
  // A development or test studio's own certificate, accepted for the studio host only. Every other certificate
  // error is still refused; TLS checking stays on.
  g_autoptr(GError) error = nullptr;
  g_autoptr(GTlsCertificate) certificate = g_tls_certificate_new_from_file(config::TRUSTED_CERT.data(), &error);
  if (certificate != nullptr) {
    compat::allow_tls_certificate_for_host(m_context.get(), m_session.get(), certificate, config::STUDIO_HOST.data());
  }
#endif
}

platform::Window* ShellApp::window(std::string_view label) {
  auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : it->second.get();
}

Result<platform::Window*> ShellApp::build_window(platform::WindowBuilder builder) {
  std::string label = builder.definition.label;
  if (m_windows.contains(label)) return fail("a window with the label `" + label + "` already exists");
  auto window = std::make_unique<ShellWindow>(*this, std::move(builder));
  // The engine has read its renderer variables by now; the programs started from here on must not see them.
  m_engine_environment.end();
  platform::Window* result = window.get();
  m_windows.emplace(std::move(label), std::move(window));
  return result;
}

void ShellApp::window_closed(const ShellWindow* window) {
  auto it = m_windows.find(window->label());
  if (it != m_windows.end() && it->second.get() == window) m_windows.erase(it);
  if (m_windows.empty()) compat::quit_main_loop();
}

Result<std::filesystem::path> ShellApp::desktop_dir() const {
  return os::desktop_directory();
}

Status ShellApp::open_external(platform::ExternalTarget kind, std::string_view target, platform::Gesture gesture) {
  auto verdict = m_opening_limit.admit(target, gesture, shell::OpeningLimit::Clock::now());
  if (verdict != shell::OpeningLimit::Verdict::Open) {
    std::string reason(shell::refusal_reason(verdict));
    // The page may have asked for it without the user; the log tells why nothing opened, unless it keeps asking.
    auto line = m_log_limit.admit("not opening", "not opening " + logged_address(target) + ": " + reason,
                                  LogLimit::Clock::now());
    if (line) log_line(*line);
    return fail(reason);
  }
  if (config::OPENER.empty()) {
    return open_with_default_application(gdk_display_get_default(), kind, target, m_engine_environment);
  }
  return m_engine_environment.while_withheld(
      [&] { return os::spawn_watched(std::filesystem::path(config::OPENER), target); });
}

void post_to_main_thread(std::function<void()> task) {
  auto* closure = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        no_throw(*static_cast<std::function<void()>*>(p));  // posted tasks report nothing
        return G_SOURCE_REMOVE;
      },
      closure, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace orvanto::gtk
