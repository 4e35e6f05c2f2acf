#include "manifest/permissions.h"

#include <gtest/gtest.h>

#include "export/commands.h"
#include "manifest/manifest.h"
#include "manifest/program_permissions.h"
#include "orvanto/config.h"

namespace orvanto::manifest {
namespace {

PermissionTable program_table() {
  auto table = program_permission_table({.own = reports::export_command_names()});
  EXPECT_TRUE(table.has_value()) << table.error();
  return table.has_value() ? *table : PermissionTable{};
}

std::string studio_host_and_port() {
  std::string text(config::STUDIO_HOST);
  if (!config::STUDIO_PORT.empty()) text += ":" + std::string(config::STUDIO_PORT);
  return text;
}

struct ExportCase {
  std::string_view why;
  std::string window;
  PageOrigin origin;
  std::string url;
  bool allowed;
};

std::vector<ExportCase> export_cases() {
  const std::string page = studio_page_url();
  const std::string origin = studio_origin();
  return {
      {"the studio page", "main", PageOrigin::Remote, page, true},
      {"the studio page with query and fragment", "main", PageOrigin::Remote, page + "?tab=reports#last", true},
      {"no final slash", "main", PageOrigin::Remote, origin + "/my-studio", false},
      {"a path below", "main", PageOrigin::Remote, origin + "/my-studio/reports/1", false},
      {"the root", "main", PageOrigin::Remote, origin + "/", false},
      {"plain http", "main", PageOrigin::Remote, "http://" + studio_host_and_port() + "/my-studio/", false},
      {"another host", "main", PageOrigin::Remote, "https://elsewhere.example/my-studio/", false},
      {"the boot page", "main", PageOrigin::Local, "orvanto://localhost/index.html", false},
      // A remote entry needs a remote page, even one whose URL would match.
      {"a local page at the studio URL", "main", PageOrigin::Local, page, false},
      {"another window", "settings", PageOrigin::Remote, page, false},
      {"no window label", "", PageOrigin::Remote, page, false},
  };
}

TEST(ProgramPermissions, OnlyTheStudioPageMayExport) {
  PermissionTable table = program_table();
  for (const auto& c : export_cases()) {
    for (auto command : reports::export_command_names()) {
      SCOPED_TRACE(std::string(c.why) + ": " + std::string(command));
      CallContext call{.window_label = c.window, .webview_label = c.window, .page = {c.origin, c.url}};
      EXPECT_EQ(table.allows(command, call), c.allowed);
    }
  }
}

struct OtherCase {
  std::string_view command;
  std::string_view window;
  PageOrigin origin;
};
constexpr OtherCase OTHER_CASES[] = {
    {"window:title", "main", PageOrigin::Local},           // the shell offers no standard command groups
    {"app:name", "main", PageOrigin::Local},               // likewise
    {"window:title", "main", PageOrigin::Remote},          // nor to the studio page
    {"event:listen", "main", PageOrigin::Local},           // a group the shell does not offer
    {"begin_report_export ", "main", PageOrigin::Remote},  // names are exact
};

TEST(ProgramPermissions, RefusesAndDoesNotKnowAnythingBeyondTheExportCommands) {
  PermissionTable table = program_table();
  for (const auto& c : OTHER_CASES) {
    SCOPED_TRACE(c.command);
    std::string url = c.origin == PageOrigin::Local ? "orvanto://localhost/index.html" : studio_page_url();
    CallContext call{.window_label = c.window, .webview_label = c.window, .page = {c.origin, url}};
    EXPECT_FALSE(table.allows(c.command, call));
    EXPECT_FALSE(table.knows(c.command));
  }
  for (auto command : reports::export_command_names()) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(table.knows(command));
  }
}

// A small catalogue of the program's own permissions.
PermissionCatalogue fixture_catalogue() {
  PermissionCatalogue catalogue;
  catalogue.own = {{.identifier = "allow-run", .allow = {"run"}, .deny = {}},
                   {.identifier = "deny-run", .allow = {}, .deny = {"run"}},
                   {.identifier = "allow-save", .allow = {"save"}, .deny = {}}};
  return catalogue;
}

Grant local_grant(std::vector<std::string> windows, std::vector<std::string> webviews,
                  std::vector<std::string> permissions) {
  return {.identifier = "test",
          .windows = std::move(windows),
          .webviews = std::move(webviews),
          .local = true,
          .remote_urls = {},
          .permissions = std::move(permissions)};
}

CallContext local_call(std::string_view window, std::string_view webview) {
  return {.window_label = window, .webview_label = webview, .page = {PageOrigin::Local, "orvanto://localhost/"}};
}

TEST(PermissionTable, AMatchingDenialWinsOverAnyAllowance) {
  auto table = PermissionTable::resolve(
      fixture_catalogue(), {local_grant({"*"}, {}, {"allow-run"}), local_grant({"side-*"}, {}, {"deny-run"})});
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_TRUE(table->allows("run", local_call("main", "main")));
  EXPECT_FALSE(table->allows("run", local_call("side-1", "side-1")));
}

TEST(PermissionTable, AWebViewLabelCanMatchInsteadOfTheWindowLabel) {
  auto table = PermissionTable::resolve(fixture_catalogue(), {local_grant({}, {"pane-?"}, {"allow-save"})});
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_TRUE(table->allows("save", local_call("main", "pane-1")));
  EXPECT_FALSE(table->allows("save", local_call("pane-1", "main")));
}

TEST(PermissionTable, RefusesToResolveUnknownNames) {
  const std::string_view cases[] = {
      "allow-load",  // no such permission
      "ALLOW-RUN",   // identifiers are exact
  };
  for (auto permission : cases) {
    SCOPED_TRACE(permission);
    auto table = PermissionTable::resolve(fixture_catalogue(), {local_grant({"main"}, {}, {std::string(permission)})});
    ASSERT_FALSE(table.has_value());
    EXPECT_NE(table.error().find("\"test\""), std::string::npos) << table.error();  // names the grant
  }
}

struct GlobCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};
constexpr GlobCase GLOB_CASES[] = {
    {"main", "main", true},          // literal
    {"main", "main2", false},        // a literal is the whole label
    {"main", "Main", false},         // case counts
    {"main", "", false},             // empty label
    {"*", "", true},                 // "*" matches nothing, too
    {"*", "anything", true},         // and anything
    {"m*n", "main", true},           // a run inside
    {"m*n", "mainx", false},         // the literal after the run must end the label
    {"*-*-end", "a-b-c-end", true},  // backtracking over several runs
    {"ma?n", "main", true},          // "?" is one character
    {"ma?n", "man", false},          // never none
    {"??", "é", false},              // one character, even when it takes two bytes
    {"?", "é", true},                // likewise
    {"**", "x", true},               // repeated stars
};

TEST(LabelMatches, IsAGlobOnTheWholeLabel) {
  for (const auto& c : GLOB_CASES) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + std::string(c.label));
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches);
  }
}

}  // namespace
}  // namespace orvanto::manifest
