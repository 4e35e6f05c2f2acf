#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

// Whether the web engine runs its page processes in its sandbox (their own mount, process, network and user
// namespaces, made by bubblewrap): a page that took over its process then reaches no more of the user's account
// than the page's own data. The sandbox is wanted wherever it can start; where it cannot (no user namespaces,
// some containers), the engine cannot start its page process and aborts the whole program, so the program starts
// without the sandbox there and says so. Decided once at start from facts, so that the choice can be tested as a table.
namespace orvanto::shell {

// The engine starts every sandboxed process through this program, at this fixed path: it does not look in PATH.
inline constexpr std::string_view SANDBOX_LAUNCHER = "/usr/bin/bwrap";

// A trial sandbox that has not ended in this time counts as one that cannot start.
inline constexpr std::chrono::milliseconds SANDBOX_TRIAL_LIMIT{5000};

struct SandboxFacts {
  // The launcher exists and may be run.
  bool launcher_present = false;
  // Why a trial sandbox, made with the namespaces that the engine asks for, did not start and end well; empty
  // when it did (or when there was no launcher to try).
  std::string trial_failure;
};

enum class WebSandbox { On, Off };

struct SandboxChoice {
  WebSandbox sandbox = WebSandbox::Off;
  // Why the sandbox is off; empty when it is on.
  std::string reason;
};

SandboxChoice choose_sandbox(const SandboxFacts& facts);

// Learns the facts by trying: runs `launcher` once as the engine would, around a program that does nothing.
// Takes a few tens of milliseconds, up to `limit` for a launcher that hangs.
SandboxFacts read_sandbox_facts(const std::filesystem::path& launcher,
                                std::chrono::milliseconds limit = SANDBOX_TRIAL_LIMIT);

// The line for standard error when the sandbox is off; empty when it is on, which is the usual case and says
// nothing.
std::string describe_sandbox_choice(const SandboxChoice& choice);

}  // namespace orvanto::shell
