/*
 * Assembles the program's permission table. `program_catalogue` makes one permission that allows
 * every given command, and `program_grants` grants it to remote studio pages in the main window.
 * `program_permission_table` resolves the grants over the catalogue.
 */
#include "manifest/program_permissions.h"

#include <string>
#include <utility>

#include "manifest/manifest.h"

namespace orvanto::manifest {

PermissionCatalogue program_catalogue(const ProgramCommands& commands) {
  PermissionCatalogue catalogue;
  Permission report_export{.identifier = std::string(REPORT_EXPORT_PERMISSION), .allow = {}, .deny = {}};
  for (auto command : commands.own)
    report_export.allow.emplace_back(command);
  catalogue.own.push_back(std::move(report_export));
  return catalogue;
}

Result<std::vector<Grant>> program_grants() {
  auto studio = TRY(UrlPattern::parse(studio_page_url()));
  std::vector<Grant> grants;
  // `webviews` is empty, so only the window label "main" can match. `local` is false, so pages of
  // the local scheme get no entry.
  grants.push_back({.identifier = "studio",
                    .windows = {std::string(MAIN_WINDOW_LABEL)},
                    .webviews = {},
                    .local = false,
                    .remote_urls = {std::move(studio)},
                    .permissions = {std::string(REPORT_EXPORT_PERMISSION)}});
  return grants;
}

Result<PermissionTable> program_permission_table(const ProgramCommands& commands) {
  PermissionCatalogue catalogue = program_catalogue(commands);
  auto grants = TRY(program_grants());
  return PermissionTable::resolve(catalogue, grants);
}

}  // namespace orvanto::manifest
