/*
 * Tests setup_main_window against a FakeApp that records each window build and each URL opened
 * along with its gesture. Only the first window definition is built, carried over whole. For an
 * external start URL with a device identifier in the settings file, the device script goes before
 * the shell flags script, and every script is for the main frame only. The tests also check that
 * both navigation hooks are attached and that a build error is returned with its text unchanged.
 */
#include "shell/setup.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvanto/config.h"
#include "shell/navigation.h"
#include "shell/page_scripts.h"
#include "support/fake_app.h"
#include "support/temp_home.h"

namespace orvanto::shell {
namespace {

// An application whose manifest holds `windows`.
std::unique_ptr<test_support::FakeApp> app_with(std::vector<manifest::WindowDefinition> windows) {
  auto app = std::make_unique<test_support::FakeApp>();
  app->mutable_manifest().windows = std::move(windows);
  return app;
}

manifest::WindowDefinition window_definition(std::string label, std::string start_url, bool external) {
  manifest::WindowDefinition definition;
  definition.label = std::move(label);
  definition.start_url = std::move(start_url);
  definition.start_url_external = external;
  // The title lets the test see that the whole definition is taken over, not only its label and
  // start URL.
  definition.title = "Orvanto Studio";
  return definition;
}

// The navigation test builds the studio page from config::STUDIO_HOST instead.
constexpr std::string_view START_URL = "https://studio.example/start/";  // not the build's studio page
constexpr std::string_view DEVICE_ID = "device_0123-ABC";

using SetupMainWindow = test_support::TempHome;

TEST_F(SetupMainWindow, AddsTheDeviceScriptOnlyForAnExternalStartUrlWithAnIdentifier) {
  struct Case {
    const char* name;
    bool external;
    std::optional<std::string_view> settings;
    bool device_script_added;
  };
  // Settings with cloud.deviceId set; the bad-file case ends after its first brace and so yields
  // no identifier.
  const std::string settings = R"({"cloud":{"deviceId":")" + std::string(DEVICE_ID) + R"("}})";
  const Case cases[] = {
      {.name = "external, identifier", .external = true, .settings = settings, .device_script_added = true},
      {.name = "external, no file", .external = true, .settings = std::nullopt, .device_script_added = false},
      {.name = "external, bad file", .external = true, .settings = "{", .device_script_added = false},
      {.name = "local page, identifier", .external = false, .settings = settings, .device_script_added = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's home is shared by all cases, so the file is removed first for the no-file case
    // to find none.
    std::filesystem::remove(settings_file());
    if (c.settings) write_settings(*c.settings);
    // A second definition is present so the test can see that it is never built.
    auto app = app_with({window_definition("main", std::string(START_URL), c.external),
                         window_definition("other", "https://other.example/", true)});

    ASSERT_TRUE(setup_main_window(*app).has_value());
    ASSERT_EQ(app->builds.size(), 1u);
    const platform::WindowBuilder& built = app->builds[0];
    EXPECT_EQ(built.definition.label, "main");  // the first definition, taken over whole
    EXPECT_EQ(built.definition.start_url, START_URL);
    EXPECT_EQ(built.definition.title, "Orvanto Studio");

    std::vector<std::string> expected;
    // The expected order: the device script, when there is one, before the shell flags script.
    if (c.device_script_added) expected.push_back(device_script(START_URL, DEVICE_ID));
    expected.push_back(shell_flags_script());
    std::vector<std::string> sources;
    for (const auto& script : built.scripts) {
      sources.push_back(script.source);
      EXPECT_EQ(script.scope, platform::FrameScope::MainFrameOnly);
    }
    EXPECT_EQ(sources, expected);
  }
}

TEST_F(SetupMainWindow, AttachesTheNavigationPolicyHooks) {
  auto app = app_with({window_definition("main", std::string(START_URL), true)});
  ASSERT_TRUE(setup_main_window(*app).has_value());
  ASSERT_EQ(app->builds.size(), 1u);
  const platform::WindowBuilder& built = app->builds[0];
  ASSERT_TRUE(built.on_navigation);
  ASSERT_TRUE(built.on_new_window);

  const std::string studio_page = "https://" + std::string(config::STUDIO_HOST) + "/my-studio/";
  // The studio page may be navigated to, and another host may not.
  EXPECT_TRUE(built.on_navigation(studio_page, platform::Gesture::User));
  EXPECT_FALSE(built.on_navigation("https://evil.example/", platform::Gesture::User));
  // The opened list shows that the refused navigation was handed to the opener first and the
  // new-window URL after it.
  built.on_new_window(studio_page, platform::Gesture::Script);
  EXPECT_EQ(app->opened, (std::vector<std::string>{"web|https://evil.example/", "web|" + studio_page}));
  // Whether the user asked is handed on to the opener, which caps only the page's own openings.
  EXPECT_EQ(app->gestures, (std::vector<platform::Gesture>{platform::Gesture::User, platform::Gesture::Script}));
}

TEST_F(SetupMainWindow, ReturnsTheWindowCreationErrorUnchanged) {
  auto app = app_with({window_definition("main", std::string(START_URL), true)});
  // setup_main_window must return this error text untouched, after trying exactly one build.
  app->build_result = fail("Gdk: cannot open display :0");
  auto status = setup_main_window(*app);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), "Gdk: cannot open display :0");
  EXPECT_EQ(app->builds.size(), 1u);
}

TEST_F(SetupMainWindow, FailsWithoutAWindowDefinition) {
  // With no definitions, setup fails before any build is attempted.
  auto app = app_with({});
  EXPECT_FALSE(setup_main_window(*app).has_value());
  EXPECT_TRUE(app->builds.empty());
}

}  // namespace
}  // namespace orvanto::shell
