#pragma once

#include "gtk/engine.h"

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
class EngineOnlyEnvironment {
 public:
  explicit EngineOnlyEnvironment(const shell::RendererChoice& choice);
  ~EngineOnlyEnvironment() { end(); }
  EngineOnlyEnvironment(const EngineOnlyEnvironment&) = delete;
  EngineOnlyEnvironment& operator=(const EngineOnlyEnvironment&) = delete;

  // Removes what the constructor set, once.
  void end();

 private:
  bool m_set = false;
};

}  // namespace orvanto::gtk
