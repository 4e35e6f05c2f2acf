/*
 * Builds and queries the command permission table. `resolve` turns each grant's permissions into
 * per-command entries, one for each execution context, kept in an allowed map and a denied map,
 * and records every command that the catalogue names. `allows` and `allows_some_command` test a
 * call against those entries, and a matching denial always outweighs any allowance.
 * `label_matches` is the glob matcher that both use for the window and web-view patterns of each
 * entry.
 */
#include "manifest/permissions.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"

namespace orvanto::manifest {

namespace {

const Permission* find_permission(const std::vector<Permission>& permissions, std::string_view identifier) {
  // A linear search by identifier; if the catalogue repeats an identifier, the first one wins.
  auto it = std::ranges::find(permissions, identifier, &Permission::identifier);
  return it == permissions.end() ? nullptr : &*it;
}

std::vector<ExecutionContext> contexts_of(const Grant& grant) {
  std::vector<ExecutionContext> contexts;
  // A grant with `local` false and no remote URLs yields no contexts, so its permissions add no
  // entries, though `resolve` still accepts it.
  if (grant.local) contexts.emplace_back(LocalContext{});
  for (const auto& url : grant.remote_urls)
    contexts.emplace_back(RemoteContext{url});
  return contexts;
}

void add_entries(ResolvedMap& map, const std::vector<std::string>& commands, const Grant& grant,
                 const std::vector<ExecutionContext>& contexts) {
  for (const auto& command : commands) {
    // `operator[]` inserts the command with an empty list even when `contexts` is empty; an empty
    // list matches no call.
    auto& entries = map[command];
    for (const auto& context : contexts)
      entries.push_back({context, grant.windows, grant.webviews});
  }
}

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const std::string& pattern) { return label_matches(pattern, label); });
}

bool entry_matches(const ResolvedEntry& entry, const CallContext& call) {
  // Either label list may match on its own. A grant whose `windows` and `webviews` are both empty
  // matches no call.
  if (!any_label_matches(entry.windows, call.window_label) && !any_label_matches(entry.webviews, call.webview_label)) {
    return false;
  }
  if (std::holds_alternative<LocalContext>(entry.context)) return call.page.origin == PageOrigin::Local;
  return call.page.origin == PageOrigin::Remote && std::get<RemoteContext>(entry.context).url.matches(call.page.url);
}

bool any_entry_matches(const ResolvedMap& map, std::string_view command, const CallContext& call) {
  auto it = map.find(command);
  // A command absent from the map matches nothing, so `allows` refuses a command that no
  // permission lists.
  if (it == map.end()) return false;
  return std::ranges::any_of(it->second, [&](const ResolvedEntry& entry) { return entry_matches(entry, call); });
}

}  // namespace

Result<PermissionTable> PermissionTable::resolve(const PermissionCatalogue& catalogue,
                                                 const std::vector<Grant>& grants) {
  PermissionTable table;
  for (const auto& grant : grants) {
    auto contexts = contexts_of(grant);
    for (const auto& identifier : grant.permissions) {
      const Permission* permission = find_permission(catalogue.own, identifier);
      if (permission == nullptr) {
        // Resolution stops at the first unknown permission, and the entries already added are
        // dropped together with the table.
        return fail("grant \"" + grant.identifier + "\": unknown permission \"" + identifier + "\"");
      }
      // The allow and deny lists of a permission get the same labels and contexts from the grant
      // that names it.
      add_entries(table.m_allowed, permission->allow, grant, contexts);
      add_entries(table.m_denied, permission->deny, grant, contexts);
    }
  }
  // `m_known` covers every permission of the catalogue, granted or not, so `knows` does not depend
  // on the grants.
  for (const auto& permission : catalogue.own) {
    table.m_known.insert(permission.allow.begin(), permission.allow.end());
    table.m_known.insert(permission.deny.begin(), permission.deny.end());
  }
  return table;
}

bool PermissionTable::allows(std::string_view command, const CallContext& call) const {
  // The denied map is checked first, so one matching denial outweighs any number of matching
  // allowances.
  if (any_entry_matches(m_denied, command, call)) return false;
  return any_entry_matches(m_allowed, command, call);
}

bool PermissionTable::allows_some_command(const CallContext& call) const {
  // A command counts only when the same call is also not denied for it, which is the same test as
  // `allows` but run per command.
  for (const auto& [command, entries] : m_allowed) {
    if (std::ranges::any_of(entries, [&](const ResolvedEntry& entry) { return entry_matches(entry, call); }) &&
        !any_entry_matches(m_denied, command, call))
      return true;
  }
  return false;
}

bool label_matches(std::string_view pattern, std::string_view label) {
  std::size_t p = 0;
  std::size_t l = 0;
  // Where the last "*" was and how far into the label its run currently reaches, for backtracking.
  std::size_t star = std::string_view::npos;
  std::size_t star_end = 0;
  // For example, pattern "m*n" against "main": 'm' matches; '*' records star=1 and star_end=1; 'n'
  // fails against 'a' and 'i', and each failure widens the star's run by one; 'n' then matches
  // 'n', and p ends at 3, the pattern's size.
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_end = l;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      // Consumes as many bytes as `utf8_sequence_length` reports for the sequence at `l`.
      l += utf8_sequence_length(label.substr(l));
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // Backtracking: the star swallows one more sequence, and the rest of the pattern is retried
      // from just after the star.
      star_end += utf8_sequence_length(label.substr(star_end));
      l = star_end;
    } else {
      return false;
    }
  }
  // Trailing stars match an empty rest, so "main*" matches "main". An empty label matches only an
  // empty or all-star pattern.
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace orvanto::manifest
