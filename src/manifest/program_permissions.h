#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "manifest/permissions.h"

// The program's command permissions: which commands exist, and which pages of which windows may call them.
namespace orvanto::manifest {

// The shell's standard commands, as the script bridge spells them: "GROUP:NAME".
inline constexpr std::string_view APP_NAME_COMMAND = "app:name";
inline constexpr std::string_view APP_VERSION_COMMAND = "app:version";
inline constexpr std::string_view WINDOW_TITLE_COMMAND = "window:title";
inline constexpr std::string_view WINDOW_SET_TITLE_COMMAND = "window:set_title";

// The program's own permission for the report export commands.
inline constexpr std::string_view REPORT_EXPORT_PERMISSION = "allow-report-export";
inline constexpr std::array<std::string_view, 4> REPORT_EXPORT_COMMANDS = {
    "begin_report_export",
    "write_report_piece",
    "finish_report_export",
    "open_report_export",
};

// The label of the program's only window.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The standard command groups that the shell offers, with an allow and a deny permission per command, plus
// the program's own permission.
PermissionCatalogue program_catalogue();

// The local grant (window "main", local pages, the default set of every standard group) and the studio grant
// (window "main", remote pages matching the studio page URL, the report export permission).
Result<std::vector<Grant>> program_grants();

// The grants resolved over the catalogue.
Result<PermissionTable> program_permission_table();

}  // namespace orvanto::manifest
