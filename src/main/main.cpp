// The entry point: assembles the shell from the program's pieces, builds the application manifest on its own
// thread, and hands the main thread to the shell's event loop. Every fatal start-up failure ends here, with a
// report on standard error and exit status 101.

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "assets/asset_set.h"
#include "export/commands.h"
#include "export/registry.h"
#include "manifest/manifest.h"
#include "os/user_folders.h"
#include "platform/builder.h"
#include "shell/activation.h"
#include "shell/setup.h"

namespace {

using namespace orvanto;

constexpr int FATAL_STATUS = 101;
constexpr size_t MANIFEST_STACK_SIZE = 8 * 1024 * 1024;

void report(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Materialises the manifest on a worker thread with an 8 MiB stack while this thread waits. A failure ends the
// process at once.
manifest::Manifest build_manifest() {
  struct Work {
    std::optional<Result<manifest::Manifest>> result;
  } work;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, MANIFEST_STACK_SIZE);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* p) -> void* {
        auto* w = static_cast<Work*>(p);
        w->result = manifest::build_application_manifest(assets::embedded_assets(), assets::default_window_icon(),
                                                         {.own = reports::export_command_names()});
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    report(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    std::exit(FATAL_STATUS);
  }
  pthread_join(thread, nullptr);
  if (!work.result || !work.result->has_value()) {
    report("application manifest: " + (work.result ? work.result->error() : std::string("no result")));
    report("building the generated application manifest failed during its creation");
    std::_Exit(FATAL_STATUS);
  }
  return std::move(**work.result);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any library reads the environment: an empty or relative XDG folder would put caches and data of the
  // libraries and of every process started from here into the working folder.
  os::drop_unsound_xdg_values();
  // The pending exports of this run, for the whole run; the export commands hold on to them.
  reports::Exports exports;
  platform::Builder builder(argc, argv);
  builder.commands(reports::export_commands(exports))
      .single_instance(shell::activate_main_window)
      .setup([&exports](platform::App& app) {
        return shell::setup_main_window(app, reports::exports_page_ended_hook(exports));
      });

  auto status = std::move(builder).run(build_manifest());
  if (status.has_value()) return *status;
  const auto& failure = status.error();
  if (failure.stage == platform::RunFailure::Stage::Setup) {
    report("Failed to setup app: " + failure.text);
  } else {
    report("не удалось открыть Orvanto Studio: " + failure.text);
  }
  return FATAL_STATUS;
}
