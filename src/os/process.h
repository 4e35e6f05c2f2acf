#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"

// Running a short helper program to its end, for facts that can only be learnt by trying.
namespace orvanto::os {

// Runs `program` (an absolute path, not searched in PATH) with `arguments` after its name, and waits at most
// `limit` for it to end. Standard input and output are /dev/null; standard error is read, so that a failure can
// say what the program said. Succeeds when it ends with status 0. Fails with the system error text when it cannot
// be started, "ended with status N: <its first line on standard error>", "ended by signal N", or "did not end
// within N ms", in which case it is killed. Never leaves a child behind.
Status run_to_end(const std::filesystem::path& program, std::span<const std::string> arguments,
                  std::chrono::milliseconds limit);

}  // namespace orvanto::os
