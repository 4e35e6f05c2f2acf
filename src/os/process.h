#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"

// Running a short helper program to its end, for facts that can only be learnt by trying.
namespace orvanto::os {

// How a helper program failed: it ended badly (or could not start), or it was still running at the limit.
enum class HelperEnd { Failed, TimedOut };
struct HelperFailure {
  HelperEnd end = HelperEnd::Failed;
  std::string text;
};

// Runs `program` (an absolute path, not searched in PATH) with `arguments` after its name, and waits at most
// `limit` for it to end. Standard input and output are /dev/null; standard error is read, so that a failure can
// say what the program said. Succeeds when it ends with status 0. Fails with the system error text when it cannot
// be started, "ended with status N: <its first line on standard error>", "ended by signal N", or (TimedOut) "did
// not end within N ms", in which case it is killed. Never leaves a child behind.
std::expected<void, HelperFailure> run_to_end(const std::filesystem::path& program,
                                              std::span<const std::string> arguments, std::chrono::milliseconds limit);

}  // namespace orvanto::os
