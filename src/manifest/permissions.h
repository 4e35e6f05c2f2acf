#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "manifest/url_pattern.h"

namespace orvanto::manifest {

// A named list of commands that it allows and a list that it denies.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Everything a grant may name: the program's own permissions. The shell offers no standard command groups.
struct PermissionCatalogue {
  std::vector<Permission> own;
};

// Which permissions apply to which windows and pages, each named by its identifier in the catalogue.
struct Grant {
  std::string identifier;
  std::vector<std::string> windows;   // glob patterns on the window label
  std::vector<std::string> webviews;  // glob patterns on the web-view label
  bool local = false;
  std::vector<UrlPattern> remote_urls;
  std::vector<std::string> permissions;
};

struct LocalContext {};
struct RemoteContext {
  UrlPattern url;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct ResolvedEntry {
  ExecutionContext context;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

// The page that makes a call: served by the shell's local scheme, or a remote document with its URL.
enum class PageOrigin { Local, Remote };
struct CallingPage {
  PageOrigin origin = PageOrigin::Remote;
  std::string_view url;  // the document's own URL
};

struct CallContext {
  std::string_view window_label;
  std::string_view webview_label;
  CallingPage page;
};

using ResolvedMap = std::map<std::string, std::vector<ResolvedEntry>, std::less<>>;

// The resolved command permission table that the script bridge consults before any command runs. Built once,
// read-only afterwards, so it may be read from any thread.
class PermissionTable {
 public:
  PermissionTable() = default;

  // Resolves `grants` over `catalogue`: one entry per command, grant and context (a local grant gives a local
  // entry, each remote URL pattern a remote one). Fails when a grant names a permission that the catalogue
  // lacks.
  static Result<PermissionTable> resolve(const PermissionCatalogue& catalogue, const std::vector<Grant>& grants);

  // Whether the call may run: no denied entry for the command matches the call, and at least one allowed entry
  // does. An entry matches when the window label matches one of its window patterns or the web-view label one
  // of its web-view patterns, and its context matches the page: a local entry a local page, a remote entry a
  // remote page whose URL matches its pattern.
  bool allows(std::string_view command, const CallContext& call) const;

  // Whether the table allows any command at all to the call's page (whatever its command): when it does not,
  // nothing that the page calls can ever run.
  bool allows_some_command(const CallContext& call) const;

  // Whether any permission of the catalogue names the command, granted or not. The bridge tells a command that
  // exists but is refused from one that does not exist at all.
  bool knows(std::string_view command) const { return m_known.contains(command); }
  // Every command name that the table mentions, allowed or denied.
  const std::set<std::string, std::less<>>& known_commands() const { return m_known; }

 private:
  ResolvedMap m_allowed;
  ResolvedMap m_denied;
  std::set<std::string, std::less<>> m_known;
};

// Glob match of a window or web-view label: "*" matches any run of characters, "?" exactly one (a whole UTF-8
// sequence), everything else itself.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace orvanto::manifest
