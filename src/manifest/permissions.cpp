#include "manifest/permissions.h"

#include <algorithm>
#include <utility>

namespace orvanto::manifest {

namespace {

// A permission as a grant names it, with the prefix that turns its command names into the bridge's names.
struct NamedPermission {
  const Permission* permission;
  std::string command_prefix;
};

const Permission* find_permission(const std::vector<Permission>& permissions, std::string_view identifier) {
  auto it = std::ranges::find(permissions, identifier, &Permission::identifier);
  return it == permissions.end() ? nullptr : &*it;
}

Result<std::vector<NamedPermission>> lookup(const PermissionCatalogue& catalogue, std::string_view reference) {
  auto colon = reference.find(':');
  if (colon == std::string_view::npos) {
    const Permission* own = find_permission(catalogue.own, reference);
    if (own == nullptr) return fail("unknown permission \"" + std::string(reference) + "\"");
    return std::vector<NamedPermission>{{own, ""}};
  }
  std::string_view group_name = reference.substr(0, colon);
  std::string_view identifier = reference.substr(colon + 1);
  auto group = std::ranges::find(catalogue.groups, group_name, &CommandGroup::name);
  if (group == catalogue.groups.end()) return fail("unknown command group \"" + std::string(group_name) + "\"");
  std::string prefix = group->name + ":";
  std::vector<NamedPermission> found;
  if (identifier == "default") {
    for (const auto& member : group->default_set) {
      const Permission* permission = find_permission(group->permissions, member);
      if (permission == nullptr) {
        return fail("the default set of \"" + group->name + "\" names unknown permission \"" + member + "\"");
      }
      found.push_back({permission, prefix});
    }
    return found;
  }
  const Permission* permission = find_permission(group->permissions, identifier);
  if (permission == nullptr) return fail("unknown permission \"" + std::string(reference) + "\"");
  found.push_back({permission, prefix});
  return found;
}

std::vector<ExecutionContext> contexts_of(const Grant& grant) {
  std::vector<ExecutionContext> contexts;
  if (grant.local) contexts.emplace_back(LocalContext{});
  for (const auto& url : grant.remote_urls)
    contexts.emplace_back(RemoteContext{url});
  return contexts;
}

void add_entries(ResolvedMap& map, const std::vector<std::string>& commands, const std::string& prefix,
                 const Grant& grant, const std::vector<ExecutionContext>& contexts) {
  for (const auto& command : commands) {
    auto& entries = map[prefix + command];
    for (const auto& context : contexts)
      entries.push_back({context, grant.windows, grant.webviews});
  }
}

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const std::string& pattern) { return label_matches(pattern, label); });
}

bool entry_matches(const ResolvedEntry& entry, const CallContext& call) {
  if (!any_label_matches(entry.windows, call.window_label) && !any_label_matches(entry.webviews, call.webview_label)) {
    return false;
  }
  if (std::holds_alternative<LocalContext>(entry.context)) return call.page.origin == PageOrigin::Local;
  return call.page.origin == PageOrigin::Remote && std::get<RemoteContext>(entry.context).url.matches(call.page.url);
}

bool any_entry_matches(const ResolvedMap& map, std::string_view command, const CallContext& call) {
  auto it = map.find(command);
  if (it == map.end()) return false;
  return std::ranges::any_of(it->second, [&](const ResolvedEntry& entry) { return entry_matches(entry, call); });
}

// The length of the UTF-8 sequence that starts at `at`; a stray byte counts as one character.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  }
  return std::min(length, text.size() - at);
}

}  // namespace

Result<PermissionTable> PermissionTable::resolve(const PermissionCatalogue& catalogue,
                                                 const std::vector<Grant>& grants) {
  PermissionTable table;
  for (const auto& grant : grants) {
    auto contexts = contexts_of(grant);
    for (const auto& reference : grant.permissions) {
      auto named = lookup(catalogue, reference);
      if (!named) return fail("grant \"" + grant.identifier + "\": " + named.error());
      for (const auto& [permission, prefix] : *named) {
        add_entries(table.m_allowed, permission->allow, prefix, grant, contexts);
        add_entries(table.m_denied, permission->deny, prefix, grant, contexts);
      }
    }
  }
  auto remember = [&](const Permission& permission, const std::string& prefix) {
    for (const auto& command : permission.allow)
      table.m_known.insert(prefix + command);
    for (const auto& command : permission.deny)
      table.m_known.insert(prefix + command);
  };
  for (const auto& group : catalogue.groups) {
    for (const auto& permission : group.permissions)
      remember(permission, group.name + ":");
  }
  for (const auto& permission : catalogue.own)
    remember(permission, "");
  return table;
}

bool PermissionTable::allows(std::string_view command, const CallContext& call) const {
  if (any_entry_matches(m_denied, command, call)) return false;
  return any_entry_matches(m_allowed, command, call);
}

bool label_matches(std::string_view pattern, std::string_view label) {
  std::size_t p = 0;
  std::size_t l = 0;
  // Where the last "*" was and how far into the label its run currently reaches, for backtracking.
  std::size_t star = std::string_view::npos;
  std::size_t star_end = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_end = l;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      l += sequence_length(label, l);
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      star_end += sequence_length(label, star_end);
      l = star_end;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace orvanto::manifest
