/*
 * Applies the renderer choice to the engine: the acceleration policy goes into its settings, and
 * environment variables that only the engine should see are set. A variable is set only when the
 * user has not set it, and its name is recorded, so `end` unsets only the renderer variable set
 * here and `withhold_from` keeps the run's variables out of programs launched through a context.
 */
#include "gtk/renderer.h"

namespace orvanto::gtk {

namespace {

constexpr const char* DMABUF_VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER";

}  // namespace

void apply_acceleration_policy(WebKitSettings* settings, shell::AccelerationPolicy policy) {
  switch (policy) {
    case shell::AccelerationPolicy::EngineDefault:
      break;
    case shell::AccelerationPolicy::Always:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
      break;
    case shell::AccelerationPolicy::Never:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      break;
  }
}

EngineOnlyEnvironment::EngineOnlyEnvironment(const shell::RendererChoice& choice) {
  // `m_set` stays false when the user already set the variable, so `end` leaves the user's value
  // alone.
  if (choice.dmabuf != shell::DmabufRenderer::Off || g_getenv(DMABUF_VARIABLE) != nullptr) return;
  g_setenv(DMABUF_VARIABLE, "1", TRUE);
  m_set = true;
}

void EngineOnlyEnvironment::end() {
  if (!m_set) return;
  g_unsetenv(DMABUF_VARIABLE);
  m_set = false;
}

void EngineOnlyEnvironment::keep_for_run(const char* name) {
  if (g_getenv(name) != nullptr) return;  // the user's
  g_setenv(name, "1", TRUE);
  m_for_run.emplace_back(name);
}

void EngineOnlyEnvironment::withhold_from(GAppLaunchContext* launch) const {
  // Each recorded name is unset in the launch context, so programs launched through it do not
  // inherit the variable.
  for (const auto& name : m_for_run)
    g_app_launch_context_unsetenv(launch, name.c_str());
}

}  // namespace orvanto::gtk
