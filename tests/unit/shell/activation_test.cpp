/*
 * Checks that activate_main_window restores, shows and focuses the window labelled main, in that
 * order, and touches no other window. The FakeApp logs each step it runs as window.step, and the
 * failing set names the steps it makes fail. Every case expects the same log, which shows that a
 * failed step never stops the next ones and that arguments and working directory pick no window.
 */
#include "shell/activation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/fake_app.h"

namespace orvanto::shell {
namespace {

// One activation: the steps of main that fail, plus the arguments and working directory passed
// along.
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
    test_support::FakeApp app;
    app.add_window("other");
    app.add_window("main", c.failing);
    activate_main_window(app, c.arguments, c.working_directory);
    // An "other" window exists in every case but never appears in the log.
    EXPECT_EQ(app.log, (std::vector<std::string>{"main.restore", "main.show", "main.focus"}));
  }
}

// With no window labelled main, no other window is used in its place and nothing is logged.
TEST(ActivateMainWindow, DoesNothingWithoutAMainWindow) {
  test_support::FakeApp app;
  app.add_window("other");
  activate_main_window(app, {"/usr/bin/orvanto-studio"}, "/home/u");
  EXPECT_TRUE(app.log.empty());
}

}  // namespace
}  // namespace orvanto::shell
