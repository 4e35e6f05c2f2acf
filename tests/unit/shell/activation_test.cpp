#include "shell/activation.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace orvanto::shell {
namespace {

// Writes every window operation to a shared log as "label.operation"; the operations named in `failing` fail.
class RecordingWindow : public platform::Window {
 public:
  RecordingWindow(std::string label, std::vector<std::string>& log, std::set<std::string> failing)
      : m_label(std::move(label)), m_log(log), m_failing(std::move(failing)) {}
  std::string_view label() const override { return m_label; }
  Status restore() override { return record("restore"); }
  Status show() override { return record("show"); }
  Status focus() override { return record("focus"); }
  Result<std::string> title() const override {
    m_log.push_back(m_label + ".title");
    return std::string();
  }
  Status set_title(std::string_view) override { return record("set_title"); }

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

class FakeApp : public platform::App {
 public:
  void add_window(std::string label, std::set<std::string> failing = {}) {
    m_windows[label] = std::make_unique<RecordingWindow>(label, m_log, std::move(failing));
  }
  const std::vector<std::string>& log() const { return m_log; }

  const manifest::Manifest& manifest() const override { return m_manifest; }
  platform::Window* window(std::string_view label) override {
    auto it = m_windows.find(std::string(label));
    return it == m_windows.end() ? nullptr : it->second.get();
  }
  Result<platform::Window*> build_window(platform::WindowBuilder) override {
    m_log.push_back("build_window");
    return fail("not in this test");
  }
  Result<std::filesystem::path> desktop_dir() const override { return fail("unknown path"); }
  void post_to_main_thread(std::function<void()>) override { m_log.push_back("post_to_main_thread"); }
  const platform::StateMap& state() const override { return m_state; }

 private:
  manifest::Manifest m_manifest;
  platform::StateMap m_state;
  std::vector<std::string> m_log;
  std::map<std::string, std::unique_ptr<RecordingWindow>> m_windows;
};

struct ActivationCase {
  std::set<std::string> failing;
  std::vector<std::string> arguments;
  std::string working_directory;
};
TEST(ActivateMainWindow, RestoresShowsAndFocusesMainWhateverFails) {
  const ActivationCase cases[] = {
      {{}, {"/usr/bin/orvanto-studio"}, "/home/u"},                    // all steps succeed
      {{"restore"}, {"/usr/bin/orvanto-studio"}, "/home/u"},           // a failed restore still shows
      {{"show"}, {"/usr/bin/orvanto-studio"}, "/home/u"},              // a failed show still focuses
      {{"restore", "show", "focus"}, {}, ""},                          // everything fails, nothing stops
      {{}, {"/usr/bin/orvanto-studio", "--window", "other"}, "/tmp"},  // arguments choose nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.failing));
    FakeApp app;
    app.add_window("other");
    app.add_window("main", c.failing);
    activate_main_window(app, c.arguments, c.working_directory);
    EXPECT_EQ(app.log(), (std::vector<std::string>{"main.restore", "main.show", "main.focus"}));
  }
}

TEST(ActivateMainWindow, DoesNothingWithoutAMainWindow) {
  FakeApp app;
  app.add_window("other");
  activate_main_window(app, {"/usr/bin/orvanto-studio"}, "/home/u");
  EXPECT_TRUE(app.log().empty());
}

}  // namespace
}  // namespace orvanto::shell
