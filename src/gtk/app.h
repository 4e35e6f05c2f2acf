#pragma once

#include "gtk/engine.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/log_limit.h"
#include "gtk/compat.h"
#include "gtk/gobject_ptr.h"
#include "gtk/renderer.h"
#include "platform/app.h"
#include "platform/command.h"
#include "shell/opener.h"
#include "shell/renderer.h"
#include "shell/sandbox.h"

namespace orvanto::gtk {

class ShellWindow;

// Runs `task` on the main thread's event loop, after the tasks posted before it. Callable from any thread.
void post_to_main_thread(std::function<void()> task);

// The running application on GTK: the manifest, the program's commands, the web context and the windows by label.
class ShellApp final : public platform::App {
 public:
  // Makes the application once GTK is initialised, with its web context: persistent website data, the local
  // scheme, the trusted development certificate. The renderer choice (which may set a variable of the engine's
  // environment that stays until the first web view exists) and whether the page processes run in the engine's
  // sandbox both have to be settled before the context exists, which is why they are taken here.
  static std::unique_ptr<ShellApp> create(manifest::Manifest manifest, platform::CommandTable commands,
                                          const shell::RendererChoice& renderer, const shell::SandboxChoice& sandbox);
  ~ShellApp() override;
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  const manifest::Manifest& manifest() const override { return m_manifest; }
  platform::Window* window(std::string_view label) override;
  Result<platform::Window*> build_window(platform::WindowBuilder builder) override;
  Result<std::filesystem::path> desktop_dir() const override;
  Status open_external(platform::ExternalTarget kind, std::string_view target, platform::Gesture gesture) override;

  // The activation token of the hand-over being carried out, for the next window that comes to the front; empty
  // when there is none. Taking it clears it: a token is good for one activation.
  void set_activation_token(std::string token) { m_activation_token = std::move(token); }
  std::string take_activation_token() { return std::exchange(m_activation_token, {}); }

  // For the windows: what their web views are made with (compat::new_web_view), the commands that their page
  // scripts call, and the news that the user closed one (which lets it go; the loop ends with the last).
  WebKitWebContext* web_context() const { return m_context.get(); }
  compat::EngineSession* engine_session() const { return m_session.get(); }
  shell::AccelerationPolicy acceleration() const { return m_acceleration; }
  const platform::CommandTable& commands() const { return m_commands; }
  void window_closed(const ShellWindow* window);
  // The window's message that the page processes run without the sandbox, for the first window that asks; empty
  // when the sandbox is on and for every later window, so that it is said once.
  std::string take_sandbox_notice() { return std::exchange(m_sandbox_notice, {}); }

 private:
  ShellApp(manifest::Manifest manifest, platform::CommandTable commands, const shell::RendererChoice& renderer);
  void start_web_engine(shell::WebSandbox sandbox);

  manifest::Manifest m_manifest;
  platform::CommandTable m_commands;
  shell::AccelerationPolicy m_acceleration;
  EngineOnlyEnvironment m_engine_environment;
  GObjectPtr<compat::EngineSession> m_session;
  GObjectPtr<WebKitWebContext> m_context;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> m_windows;
  shell::OpeningLimit m_opening_limit;
  LogLimit m_log_limit;
  std::string m_activation_token;
  std::string m_sandbox_notice;
};

}  // namespace orvanto::gtk
