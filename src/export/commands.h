#pragma once

#include <span>
#include <string_view>

#include "export/registry.h"
#include "platform/app.h"
#include "platform/command.h"

namespace orvanto::reports {

// The names of the export commands, `begin_report_export`, `write_report_piece`, `finish_report_export` and
// `open_report_export`, which the permission table grants to the studio page.
std::span<const std::string_view> export_command_names();

// The export commands, working on `exports` (which must outlive the table). Results are the JSON texts "true",
// "false" and "null"; failures are the error text; the Desktop comes from the application's path resolver. A
// command reports its failures as values; an exception that leaves one anyway (out of memory) marks the registry
// damaged when it left while the registry was locked, and the bridge answers it with texts::INTERNAL_FAILURE.
platform::CommandTable export_commands(Exports& exports);

// What happens to the exports when a page process ends: those that its page started are cancelled (their
// temporary folders deleted, their descriptors closed), so that the page that comes back can start the same
// reports afresh. A folder that cannot be deleted is named on standard error.
platform::PageEndedHook exports_page_ended_hook(Exports& exports);

}  // namespace orvanto::reports
