#pragma once

#include "gtk/engine.h"

#include <string>
#include <vector>

#include "shell/renderer.h"

// Applies the renderer choice to the engine.
namespace orvanto::gtk {

// Sets the web view's hardware-acceleration policy; the engine's default is left untouched.
void apply_acceleration_policy(WebKitSettings* settings, shell::AccelerationPolicy policy);

// The engine has no API for its DMA-BUF renderer, only the environment variable WEBKIT_DISABLE_DMABUF_RENDERER,
// which its UI process reads once, when the first web view is created. It is therefore set for the engine only:
// from start-up until the first web view exists, then removed again, so that the programs the shell starts (the
// system opener) do not inherit it. A value that the user set before start belongs to the user and is left as it
// is. Call both on the main thread, before any other thread reads the environment and after the first web view is
// created; the second call is harmless when the first set nothing.
// A variable that the engine reads at every launch of a process (its sandbox switch on 6.0,
// compat::set_engine_sandbox) stays for the whole run instead, and only the programs that the shell starts go
// without it: `withhold_from` and `while_withheld` keep it from them.
class EngineOnlyEnvironment {
 public:
  explicit EngineOnlyEnvironment(const shell::RendererChoice& choice);
  ~EngineOnlyEnvironment() { end(); }
  EngineOnlyEnvironment(const EngineOnlyEnvironment&) = delete;
  EngineOnlyEnvironment& operator=(const EngineOnlyEnvironment&) = delete;

  // Removes what the constructor set, once.
  void end();

  // Sets `name` to 1 until the program ends, unless the user set it. Main thread, before the engine's first
  // process starts.
  void keep_for_run(const char* name);

  // Leaves the variables kept for the run out of the environment of what `launch` starts.
  void withhold_from(GAppLaunchContext* launch) const;

  // Runs `start`, which starts a program that inherits the process's environment (the configured opener of test
  // and development builds), with the variables kept for the run out of the environment for that moment, and
  // answers what it answers. Main thread only; where nothing is kept for the run it only runs `start`.
  template <class Start>
  auto while_withheld(Start start) const {
    for (const auto& name : m_for_run)
      g_unsetenv(name.c_str());
    struct Restore {
      const std::vector<std::string>& names;
      ~Restore() {
        for (const auto& name : names)
          g_setenv(name.c_str(), "1", TRUE);
      }
    } restore{m_for_run};
    return start();
  }

 private:
  bool m_set = false;
  std::vector<std::string> m_for_run;
};

}  // namespace orvanto::gtk
