#pragma once

#include <map>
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

// One group of the shell's standard commands with its permissions and its default set.
struct CommandGroup {
  std::string name;
  std::vector<Permission> permissions;
  std::vector<std::string> default_set;  // identifiers of `permissions`
};

// Everything a grant may name: the shell's standard groups plus the program's own permissions.
struct PermissionCatalogue {
  std::vector<CommandGroup> groups;
  std::vector<Permission> own;
};

// Which permissions apply to which windows and pages. A permission is named either by the identifier of one of
// the program's own permissions or as "GROUP:default" for a standard group's default set.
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

// The resolved command permission table that the script bridge consults before any command runs.
class PermissionTable {
 public:
  PermissionTable() = default;

  // Resolves `grants` over `catalogue`. Fails when a grant names a permission that the catalogue lacks.
  static Result<PermissionTable> resolve(const PermissionCatalogue& catalogue, const std::vector<Grant>& grants);

  // Whether the call may run: no matching denial, and at least one allowed entry whose window or web-view
  // pattern matches and whose context matches the calling page.
  bool allows(std::string_view command, const CallContext& call) const;

  const std::map<std::string, std::vector<ResolvedEntry>, std::less<>>& allowed() const { return m_allowed; }
  const std::map<std::string, std::vector<ResolvedEntry>, std::less<>>& denied() const { return m_denied; }
  const PermissionCatalogue& catalogue() const { return m_catalogue; }

 private:
  std::map<std::string, std::vector<ResolvedEntry>, std::less<>> m_allowed;
  std::map<std::string, std::vector<ResolvedEntry>, std::less<>> m_denied;
  PermissionCatalogue m_catalogue;
};

// Glob match of a window or web-view label ("*" any run, "?" one character).
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace orvanto::manifest
