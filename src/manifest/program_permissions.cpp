#include "manifest/program_permissions.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "manifest/manifest.h"

namespace orvanto::manifest {

namespace {

struct StandardCommand {
  std::string_view name;
  bool in_default_set;
};

// A group with "allow-NAME" and "deny-NAME" for each command (underscores written as dashes) and the allow
// permissions of the commands marked for its default set.
CommandGroup standard_group(std::string_view group, std::initializer_list<StandardCommand> commands) {
  CommandGroup result{.name = std::string(group), .permissions = {}, .default_set = {}};
  for (const auto& command : commands) {
    std::string dashed(command.name);
    std::ranges::replace(dashed, '_', '-');
    result.permissions.push_back({.identifier = "allow-" + dashed, .allow = {std::string(command.name)}, .deny = {}});
    result.permissions.push_back({.identifier = "deny-" + dashed, .allow = {}, .deny = {std::string(command.name)}});
    if (command.in_default_set) result.default_set.push_back("allow-" + dashed);
  }
  return result;
}

}  // namespace

PermissionCatalogue program_catalogue() {
  PermissionCatalogue catalogue;
  // The queries are harmless and in the default sets; changing the window's title is in none, so no grant of
  // this program reaches it.
  catalogue.groups.push_back(standard_group("app", {{"name", true}, {"version", true}}));
  catalogue.groups.push_back(standard_group("window", {{"title", true}, {"set_title", false}}));
  Permission report_export{.identifier = std::string(REPORT_EXPORT_PERMISSION), .allow = {}, .deny = {}};
  for (auto command : REPORT_EXPORT_COMMANDS)
    report_export.allow.emplace_back(command);
  catalogue.own.push_back(std::move(report_export));
  return catalogue;
}

Result<std::vector<Grant>> program_grants() {
  auto studio = UrlPattern::parse(studio_page_url());
  if (!studio) return fail(std::move(studio.error()));
  std::vector<Grant> grants;
  Grant local{.identifier = "local",
              .windows = {std::string(MAIN_WINDOW_LABEL)},
              .webviews = {},
              .local = true,
              .remote_urls = {},
              .permissions = {}};
  for (const auto& group : program_catalogue().groups)
    local.permissions.push_back(group.name + ":default");
  grants.push_back(std::move(local));
  grants.push_back({.identifier = "studio",
                    .windows = {std::string(MAIN_WINDOW_LABEL)},
                    .webviews = {},
                    .local = false,
                    .remote_urls = {std::move(*studio)},
                    .permissions = {std::string(REPORT_EXPORT_PERMISSION)}});
  return grants;
}

Result<PermissionTable> program_permission_table() {
  auto grants = program_grants();
  if (!grants) return fail(std::move(grants.error()));
  return PermissionTable::resolve(program_catalogue(), *grants);
}

}  // namespace orvanto::manifest
