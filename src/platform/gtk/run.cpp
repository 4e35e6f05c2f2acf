/*
 * Runs the GTK program: it initialises GTK without the launch arguments, sets the default window
 * icon and web context, then runs the main loop. The builder's setup step runs once inside the
 * loop. A returned or thrown setup failure ends the loop and comes back as a Setup failure; a
 * display that cannot be opened is a Build failure.
 */
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>

#include "platform/builder.h"
#include "platform/gtk/app.h"

namespace orvanto::platform {

namespace {

// The default icon of every window, from straight RGBA pixels.
void set_default_icon(const manifest::Icon& icon) {
  // Needs exactly four bytes per pixel, so a 16 by 16 icon takes 1024 bytes; any other length, or
  // a zero side, leaves the default icon unset.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != size_t{icon.width} * icon.height * 4) return;
  g_autoptr(GBytes) bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(pixbuf);
}

std::string display_error() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // DISPLAY wins when both are set; with neither set, the message says no display is set.
  std::string name = display != nullptr ? display : (wayland != nullptr ? wayland : "");
  return name.empty() ? "cannot open display: no display is set" : "cannot open display: " + name;
}

}  // namespace

std::expected<int, RunFailure> Builder::run(manifest::Manifest manifest) && {
  gtk::ShellApp app(std::move(manifest), m_state, m_handler);

  // Nothing hands the launch arguments to GTK: no toolkit option changes what the program does.
  g_set_prgname("orvanto-studio");
  gdk_set_program_class("orvanto-studio");
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(RunFailure{.stage = RunFailure::Stage::Build, .text = display_error()});
  }
  set_default_icon(app.manifest().default_window_icon);
  app.init_web_context();

  std::optional<RunFailure> failure;
  struct SetupContext {
    gtk::ShellApp* app;
    const SetupStep* step;
    std::optional<RunFailure>* failure;
  } setup_context{&app, &m_setup, &failure};
  // The high priority makes the step run as soon as the loop starts, so its gtk_main_quit ends the
  // gtk_main call below.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer p) -> gboolean {
        auto* context = static_cast<SetupContext*>(p);
        if (!*context->step) return G_SOURCE_REMOVE;
        // Starts as a failure, so an exception of any other type, caught below, still ends setup
        // with this text.
        Status status = fail("the setup step failed");
        try {
          status = (*context->step)(*context->app);
        } catch (const std::exception& error) {
          status = fail(error.what());
        } catch (...) {
        }
        if (!status.has_value()) {
          *context->failure = RunFailure{.stage = RunFailure::Stage::Setup, .text = status.error()};
          gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
      },
      &setup_context, nullptr);
  gtk_main();
  if (failure) return std::unexpected(*failure);
  return 0;
}

}  // namespace orvanto::platform
