#pragma once

#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "manifest/manifest.h"
#include "platform/app.h"
#include "platform/command.h"

namespace orvanto::platform {

// Runs once on the main thread when the event loop is ready.
using SetupStep = std::function<Status(App&)>;
// Called in the running copy for every later launch, with that launch's arguments and working directory.
using ActivationCallback =
    std::function<void(App& app, std::vector<std::string> arguments, std::string working_directory)>;

// Why the shell could not run the application.
struct RunFailure {
  enum class Stage { Build, Setup };
  Stage stage;
  std::string text;
};

// Assembles the shell from the program's pieces, then runs it.
class Builder {
 public:
  // The launch arguments are read by nobody but the single-instance facility, which forwards them.
  Builder(int argc, char** argv) : m_arguments(argv, argv + argc) {}

  // The program's commands; the shell offers none of its own.
  Builder& commands(CommandTable commands) {
    m_commands = std::move(commands);
    return *this;
  }
  Builder& single_instance(ActivationCallback callback) {
    m_activation = std::move(callback);
    return *this;
  }
  Builder& setup(SetupStep step) {
    m_setup = std::move(step);
    return *this;
  }

  // Builds the application with `manifest` and runs the event loop on the calling thread. Returns the loop's
  // exit status, or 0 at once when another copy is running and has been handed this launch.
  std::expected<int, RunFailure> run(manifest::Manifest manifest) &&;

 private:
  std::vector<std::string> m_arguments;
  CommandTable m_commands;
  ActivationCallback m_activation;
  SetupStep m_setup;
};

}  // namespace orvanto::platform
