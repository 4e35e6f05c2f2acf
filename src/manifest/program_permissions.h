#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "manifest/permissions.h"

// The program's command permissions: which commands exist, and which pages of which windows may call them.
namespace orvanto::manifest {

// The commands that the table covers: the program's own, which are the report export commands. The shell offers
// no standard command groups, so a "GROUP:NAME" command is unknown to the table.
struct ProgramCommands {
  std::span<const std::string_view> own;
};

// The program's own permission for the report export commands.
inline constexpr std::string_view REPORT_EXPORT_PERMISSION = "allow-report-export";

// The label of the program's only window.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The program's own permission, which allows all of the program's commands.
PermissionCatalogue program_catalogue(const ProgramCommands& commands);

// The studio grant: window "main", remote pages matching the studio page URL, the report export permission. Local
// pages get no grant: the shell offers no standard command groups, and the boot page calls no command.
Result<std::vector<Grant>> program_grants();

// The grants resolved over the catalogue.
Result<PermissionTable> program_permission_table(const ProgramCommands& commands);

}  // namespace orvanto::manifest
