#pragma once

#include <optional>

#include "platform/command.h"

namespace orvanto::reports {

// The program's command handler: runs `begin_report_export`, `write_report_piece`, `finish_report_export` and
// `open_report_export`, and declines every other name with none. Results are the JSON texts "true", "false"
// and "null"; failures are the error text. The registry is the application's `Exports` state and the Desktop
// comes from the application's path resolver. Never throws: an exception inside a command becomes its answer
// (and marks the registry damaged when it left while the registry was locked).
std::optional<platform::CommandReply> handle_command(const platform::Invocation& invocation);

}  // namespace orvanto::reports
