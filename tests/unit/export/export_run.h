#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "export/commands.h"
#include "export/registry.h"
#include "support/fake_app.h"

namespace orvanto::reports {

// One run of the program as far as the export commands see it: a fresh registry, the command table over it and
// an application without windows. A new ExportRun is a new run of the shell.
class ExportRun {
 public:
  // Calls the command `command` of the table as the bridge does, from the studio page of the main window, with
  // `bytes` as the bytes that the page sent as binary, if any.
  platform::CommandReply call(std::string_view command, std::string_view args_json,
                              std::optional<std::vector<std::uint8_t>> bytes = std::nullopt) {
    for (const auto& entry : m_commands) {
      if (entry.name == command) {
        return entry.run(app,
                         {.command = command,
                          .window_label = "main",
                          .page_url = "https://studio.example/my-studio/",
                          .top_url = "https://studio.example/my-studio/"},
                         {.json = args_json, .bytes = bytes ? &*bytes : nullptr});
      }
    }
    return fail("no such command in the table");
  }
  Exports& exports() { return m_exports; }

  test_support::FakeApp app;

 private:
  Exports m_exports;
  platform::CommandTable m_commands = export_commands(m_exports);
};

}  // namespace orvanto::reports
