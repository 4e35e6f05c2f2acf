#include "manifest/program_permissions.h"

#include <algorithm>
#include <string>
#include <utility>

#include "manifest/manifest.h"

namespace orvanto::manifest {

namespace {

// Adds "allow-NAME" and "deny-NAME" for the command (underscores written as dashes) to its group, and the allow
// permission to the group's default set when the command is marked for it.
void add_standard_command(std::vector<CommandGroup>& groups, const StandardCommand& command) {
  auto group = std::ranges::find(groups, command.group, &CommandGroup::name);
  if (group == groups.end()) {
    groups.push_back({.name = std::string(command.group), .permissions = {}, .default_set = {}});
    group = std::prev(groups.end());
  }
  std::string dashed(command.name);
  std::ranges::replace(dashed, '_', '-');
  group->permissions.push_back({.identifier = "allow-" + dashed, .allow = {std::string(command.name)}, .deny = {}});
  group->permissions.push_back({.identifier = "deny-" + dashed, .allow = {}, .deny = {std::string(command.name)}});
  if (command.in_default_set) group->default_set.push_back("allow-" + dashed);
}

}  // namespace

PermissionCatalogue program_catalogue(const ProgramCommands& commands) {
  PermissionCatalogue catalogue;
  for (const auto& command : commands.standard)
    add_standard_command(catalogue.groups, command);
  Permission report_export{.identifier = std::string(REPORT_EXPORT_PERMISSION), .allow = {}, .deny = {}};
  for (auto command : commands.own)
    report_export.allow.emplace_back(command);
  catalogue.own.push_back(std::move(report_export));
  return catalogue;
}

Result<std::vector<Grant>> program_grants(const PermissionCatalogue& catalogue) {
  auto studio = TRY(UrlPattern::parse(studio_page_url()));
  std::vector<Grant> grants;
  Grant local{.identifier = "local",
              .windows = {std::string(MAIN_WINDOW_LABEL)},
              .webviews = {},
              .local = true,
              .remote_urls = {},
              .permissions = {}};
  for (const auto& group : catalogue.groups)
    local.permissions.push_back(group.name + ":default");
  grants.push_back(std::move(local));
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
  auto grants = TRY(program_grants(catalogue));
  return PermissionTable::resolve(catalogue, grants);
}

}  // namespace orvanto::manifest
