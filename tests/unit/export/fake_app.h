#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "export/commands.h"
#include "export/registry.h"
#include "manifest/manifest.h"
#include "platform/app.h"
#include "platform/system.h"

namespace orvanto::reports {

// An application without windows: its Desktop is the real one below HOME (or a fixed answer), and its state
// holds a fresh `Exports`, as start-up registers it. A new FakeApp is a new run of the shell.
class FakeApp : public platform::App {
 public:
  FakeApp() { m_state.manage_new<Exports>(); }

  const manifest::Manifest& manifest() const override { return m_manifest; }
  platform::Window* window(std::string_view) override { return nullptr; }
  Result<platform::Window*> build_window(platform::WindowBuilder) override { return fail("no windows here"); }
  Result<std::filesystem::path> desktop_dir() const override {
    if (m_desktop) return *m_desktop;
    return platform::desktop_directory();
  }
  void post_to_main_thread(std::function<void()> task) override { task(); }
  const platform::StateMap& state() const override { return m_state; }

  void set_desktop_dir(Result<std::filesystem::path> desktop) { m_desktop = std::move(desktop); }
  Exports& exports() { return *m_state.get<Exports>(); }

  // Calls the command handler as the bridge does.
  std::optional<platform::CommandReply> call(std::string_view command, std::string_view args_json,
                                             platform::BytesEncoding encoding = platform::BytesEncoding::JsonArray) {
    platform::Invocation invocation{
        .command = command, .args_json = args_json, .bytes_encoding = encoding, .app = *this, .window_label = "main"};
    return handle_command(invocation);
  }

 private:
  manifest::Manifest m_manifest;
  platform::StateMap m_state;
  std::optional<Result<std::filesystem::path>> m_desktop;
};

}  // namespace orvanto::reports
