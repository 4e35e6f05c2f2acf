#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/manifest.h"
#include "os/system.h"
#include "platform/app.h"

namespace orvanto::test_support {

// A window that writes every operation to its application's log as "LABEL.OPERATION"; the operations named in
// `failing` fail with "window is gone".
class RecordingWindow : public platform::Window {
 public:
  RecordingWindow(std::string label, std::vector<std::string>& log, std::set<std::string> failing)
      : m_label(std::move(label)), m_log(log), m_failing(std::move(failing)) {}

  std::string_view label() const override { return m_label; }
  Status restore() override { return record("restore"); }
  Status show() override { return record("show"); }
  Status focus() override { return record("focus"); }

 private:
  Status record(const std::string& operation) {
    m_log.push_back(m_label + "." + operation);
    if (m_failing.contains(operation)) return fail("window is gone");
    return {};
  }
  std::string m_label;
  std::vector<std::string>& m_log;
  std::set<std::string> m_failing;
};

// The application of the unit tests: a manifest that the test fills in, recording windows, window creation that
// records the builders and answers with `build_result`, and a Desktop below HOME unless one is set. `log` holds
// what happened, in order.
class FakeApp : public platform::App {
 public:
  const manifest::Manifest& manifest() const override { return m_manifest; }
  platform::Window* window(std::string_view label) override {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
  }
  Result<platform::Window*> build_window(platform::WindowBuilder builder) override {
    log.push_back("build_window");
    builds.push_back(std::move(builder));
    return build_result;
  }
  Result<std::filesystem::path> desktop_dir() const override {
    if (m_desktop) return *m_desktop;
    return os::desktop_directory();
  }
  // Records what it is asked to open as "folder|PATH" or "web|ADDRESS" and with which gesture, and answers with
  // `open_result`.
  Status open_external(platform::ExternalTarget kind, std::string_view target, platform::Gesture gesture) override {
    log.push_back("open_external");
    opened.push_back(std::string(kind == platform::ExternalTarget::Folder ? "folder|" : "web|") + std::string(target));
    gestures.push_back(gesture);
    return open_result;
  }

  manifest::Manifest& mutable_manifest() { return m_manifest; }
  void add_window(std::string label, std::set<std::string> failing = {}) {
    m_windows[label] = std::make_unique<RecordingWindow>(label, log, std::move(failing));
  }
  void remove_windows() { m_windows.clear(); }
  void set_desktop_dir(Result<std::filesystem::path> desktop) { m_desktop = std::move(desktop); }

  std::vector<std::string> log;
  std::vector<platform::WindowBuilder> builds;
  Result<platform::Window*> build_result = nullptr;
  std::vector<std::string> opened;
  std::vector<platform::Gesture> gestures;
  Status open_result;

 private:
  manifest::Manifest m_manifest;
  std::map<std::string, std::unique_ptr<RecordingWindow>, std::less<>> m_windows;
  std::optional<Result<std::filesystem::path>> m_desktop;
};

}  // namespace orvanto::test_support
