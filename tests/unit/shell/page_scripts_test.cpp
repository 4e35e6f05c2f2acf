#include "shell/page_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "orvanto/config.h"

namespace orvanto::shell {
namespace {

TEST(DeviceScript, StoresTheIdentifierOnlyOnTheStartUrlWhenNothingIsStored) {
  EXPECT_EQ(device_script("https://studio.orvanto.app/my-studio/", "abcd-EFGH_1234"),
            "if (window.location.href === \"https://studio.orvanto.app/my-studio/\" && "
            "!localStorage.getItem('vrt-studio-device')) { localStorage.setItem('vrt-studio-device', "
            "\"abcd-EFGH_1234\"); }");
  // Both texts enter the script as JSON string literals, never as raw script text.
  EXPECT_EQ(device_script("https://h/\"a\\", "x"),
            "if (window.location.href === \"https://h/\\\"a\\\\\" && "
            "!localStorage.getItem('vrt-studio-device')) { localStorage.setItem('vrt-studio-device', "
            "\"x\"); }");
}

TEST(ShellFlagsScript, ComparesTheWholeOriginAndTheExactPath) {
  struct Case {
    std::string_view origin;
    std::string_view script;
  };
  constexpr Case CASES[] = {
      // The production build: https on the default port.
      {.origin = "https://studio.orvanto.app",
       .script = "if (location.origin === 'https://studio.orvanto.app' && location.pathname === '/my-studio/') { "
                 "window.__ORVANTO_REPORT_EXPORT__ = true; window.__ORVANTO_SHELL__ = true; }"},
      // A build against a local test studio: the port is part of the origin.
      {.origin = "https://127.0.0.1:8443",
       .script = "if (location.origin === 'https://127.0.0.1:8443' && location.pathname === '/my-studio/') { "
                 "window.__ORVANTO_REPORT_EXPORT__ = true; window.__ORVANTO_SHELL__ = true; }"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(shell_flags_script(c.origin), c.script);
  }
}

TEST(ShellFlagsScript, UsesThisBuildsStudioOrigin) {
  std::string origin = "https://" + std::string(config::STUDIO_HOST);
  if (!config::STUDIO_PORT.empty()) origin += ":" + std::string(config::STUDIO_PORT);
  EXPECT_EQ(shell_flags_script(), shell_flags_script(origin));
}

}  // namespace
}  // namespace orvanto::shell
