#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/no_throw.h"
#include "gtk/app.h"
#include "gtk/compat.h"
#include "gtk/sandbox.h"
#include "gtk/session_client.h"
#include "os/single_instance.h"
#include "platform/builder.h"
#include "shell/renderer.h"
#include "shell/sandbox.h"

namespace orvanto::platform {

namespace {

// The desktop entry's file name without ".desktop", which is also its StartupWMClass.
constexpr const char* DESKTOP_ENTRY_NAME = "orvanto-studio";

// The default icon of every window, from straight RGBA pixels.
void set_default_icon(const Icon& icon) {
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
  std::string name = display != nullptr ? display : (wayland != nullptr ? wayland : "");
  return name.empty() ? "cannot open display: no display is set" : "cannot open display: " + name;
}

// Decides how the engine draws, and says so once on standard error.
shell::RendererChoice choose_and_report_renderer() {
  shell::RendererChoice choice = shell::choose_renderer(
      shell::read_renderer_facts("/", std::getenv(std::string(shell::RENDERER_VARIABLE).c_str())));
  if (!choice.warning.empty()) log_line(choice.warning);
  std::string text = shell::describe_renderer_choice(choice) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  return choice;
}

// Decides whether the page processes run in the engine's sandbox, and says so once when they cannot.
shell::SandboxChoice choose_and_report_sandbox(shell::SandboxFacts facts) {
  facts.display_out_of_reach = shell::display_out_of_reach(gtk::read_display_facts(), shell::probe_path);
  shell::SandboxChoice choice = shell::choose_sandbox(facts);
  if (std::string line = shell::describe_sandbox_choice(choice); !line.empty()) log_line(line);
  return choice;
}

}  // namespace

std::expected<int, RunFailure> Builder::run(manifest::Manifest manifest) && {
  gtk::reach_launcher_sockets();
  // Made once GTK runs. The hand-overs below reach it through tasks of the main loop, which starts after it.
  std::unique_ptr<gtk::ShellApp> app;

  // The single-instance check comes before anything is shown: a later copy hands its launch over and ends here.
  // The facility is destroyed before `app`, which its callback refers to.
  std::unique_ptr<os::SingleInstance> instance;
  if (m_activation) {
    auto on_handover = [&app, activation = m_activation](os::Handover handover) {
      gtk::post_to_main_thread([&app, activation, handover = std::move(handover)]() mutable {
        if (app == nullptr) return;
        // The launcher's token lets the window that the activation focuses come to the front; it is good for
        // this activation only.
        app->set_activation_token(std::move(handover.activation_token));
        activation(*app, std::move(handover.arguments), std::move(handover.working_directory));
        app->set_activation_token({});
      });
    };
    instance = os::SingleInstance::claim(os::instance_sockets(manifest.identifier),
                                         os::handover_for_this_process(m_arguments), std::move(on_handover));
    if (instance->outcome() == os::SingleInstance::Outcome::HandedOver) return 0;
    if (instance->outcome() == os::SingleInstance::Outcome::Unprotected) {
      log_line("running without single-instance protection: " + instance->unprotected_reason());
    }
  }

  // The trial sandbox runs while GTK starts: the engine needs the answer before its context exists, which is
  // before the window. A launcher that is still running after SANDBOX_TRIAL_LIMIT is slow, and keeps the sandbox.
  auto sandbox_facts =
      std::async(std::launch::async, [] { return shell::read_sandbox_facts(shell::SANDBOX_LAUNCHER); });

  // GTK 3 takes its own launch's token from DESKTOP_STARTUP_ID only (and removes it); newer launchers also set
  // XDG_ACTIVATION_TOKEN, which nothing would consume and every program that we start would inherit.
  if (std::string token = os::activation_token_from_environment(); !token.empty()) {
    g_setenv("DESKTOP_STARTUP_ID", token.c_str(), TRUE);
  }
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  gtk::take_session_startup_id();

  // Nothing hands the launch arguments to GTK: no toolkit option changes what the program does.
  // The program's name is the desktop entry's name (orvanto-studio.desktop): Wayland compositors tie the window
  // to its launcher by the app id that GTK takes from it.
  g_set_prgname(DESKTOP_ENTRY_NAME);
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(RunFailure{.stage = RunFailure::Stage::Build, .text = display_error()});
  }
  // X11 desktops tie the window to its launcher by WM_CLASS and the entry's StartupWMClass. GTK's start-up sets
  // the class to the capitalised program name whatever was set before, so it is set again here, before any
  // window exists.
  gdk_set_program_class(DESKTOP_ENTRY_NAME);
  set_default_icon(manifest.default_window_icon);
  // The renderer line comes before the sandbox line on standard error.
  shell::RendererChoice renderer = choose_and_report_renderer();
  shell::SandboxChoice sandbox = choose_and_report_sandbox(sandbox_facts.get());
  app = gtk::ShellApp::create(std::move(manifest), std::move(m_commands), renderer, sandbox);

  std::optional<RunFailure> failure;
  struct SetupContext {
    gtk::ShellApp* app;
    const SetupStep* step;
    std::optional<RunFailure>* failure;
  } setup_context{app.get(), &m_setup, &failure};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer p) -> gboolean {
        auto* context = static_cast<SetupContext*>(p);
        if (!*context->step) return G_SOURCE_REMOVE;
        // What the step throws becomes its failure.
        Status status = no_throw_status([&] { return (*context->step)(*context->app); }, "the setup step failed");
        if (!status.has_value()) {
          *context->failure = RunFailure{.stage = RunFailure::Stage::Setup, .text = status.error()};
          gtk::compat::quit_main_loop();
        }
        return G_SOURCE_REMOVE;
      },
      &setup_context, nullptr);
  // A polite request to stop (logout, kill) ends the loop as closing the window does, so the web engine can
  // finish writing website data.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer) -> gboolean {
          gtk::compat::quit_main_loop();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
  gtk::compat::run_main_loop();
  if (failure) return std::unexpected(*failure);
  return 0;
}

}  // namespace orvanto::platform
