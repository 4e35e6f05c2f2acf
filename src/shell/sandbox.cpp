#include "shell/sandbox.h"

#include <unistd.h>

#include <array>

#include "os/process.h"

namespace orvanto::shell {

namespace {

// The namespaces that the engine's launcher makes for a page process, around a program that does nothing: a
// machine that forbids any one of them (user namespaces above all) fails here as the engine's launch would. The
// user namespace is not named: the launcher makes one by itself whenever it runs without privileges.
const std::array<std::string, 13> TRIAL_ARGUMENTS = {"--die-with-parent",
                                                     "--unshare-pid",
                                                     "--unshare-ipc",
                                                     "--unshare-uts",
                                                     "--unshare-net",
                                                     "--ro-bind",
                                                     "/",
                                                     "/",
                                                     "--proc",
                                                     "/proc",
                                                     "--dev",
                                                     "/dev",
                                                     "true"};

}  // namespace

SandboxChoice choose_sandbox(const SandboxFacts& facts) {
  if (!facts.launcher_present) {
    return {.sandbox = WebSandbox::Off, .reason = "its launcher " + std::string(SANDBOX_LAUNCHER) + " is missing"};
  }
  if (!facts.trial_failure.empty()) {
    return {.sandbox = WebSandbox::Off, .reason = "a trial sandbox did not start: " + facts.trial_failure};
  }
  return {.sandbox = WebSandbox::On, .reason = {}};
}

SandboxFacts read_sandbox_facts(const std::filesystem::path& launcher, std::chrono::milliseconds limit) {
  SandboxFacts facts;
  facts.launcher_present = ::access(launcher.c_str(), X_OK) == 0;
  if (!facts.launcher_present) return facts;
  auto trial = os::run_to_end(launcher, TRIAL_ARGUMENTS, limit);
  if (!trial.has_value()) facts.trial_failure = launcher.filename().string() + " " + trial.error();
  return facts;
}

std::string describe_sandbox_choice(const SandboxChoice& choice) {
  if (choice.sandbox == WebSandbox::On) return {};
  return "web sandbox: off (" + choice.reason + "); the page processes run with the user's own rights";
}

}  // namespace orvanto::shell
