#include "shell/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace orvanto::shell {
namespace {

using namespace std::chrono_literals;
using enum WebSandbox;

struct ChoiceCase {
  std::string_view name;
  SandboxFacts facts;
  WebSandbox sandbox;
  std::string_view reason_mentions;
};

const ChoiceCase CHOICE_CASES[] = {
    // A desktop with user namespaces, and this project's CI (as root and as a plain user alike).
    {"the trial sandbox ran", {.launcher_present = true, .trial_failure = ""}, On, ""},
    // The engine would start each page process through a program that is not there.
    {"no launcher", {.launcher_present = false, .trial_failure = ""}, Off, "/usr/bin/bwrap is missing"},
    // A kernel or container that forbids unprivileged user namespaces: the page would stay blank.
    {"no user namespaces",
     {.launcher_present = true, .trial_failure = "bwrap ended with status 1: bwrap: No permissions to creating new"},
     Off,
     "No permissions to creating new"},
    // A launcher that hangs is no better than one that fails.
    {"the trial hung",
     {.launcher_present = true, .trial_failure = "bwrap did not end within 5000 ms"},
     Off,
     "did not end"},
};

TEST(SandboxChoice, OnOnlyWhereATrialSandboxRan) {
  for (const auto& c : CHOICE_CASES) {
    SCOPED_TRACE(c.name);
    SandboxChoice choice = choose_sandbox(c.facts);
    EXPECT_EQ(choice.sandbox, c.sandbox);
    std::string line = describe_sandbox_choice(choice);
    if (c.sandbox == On) {
      EXPECT_EQ(line, "");  // nothing to say in the usual case
    } else {
      EXPECT_TRUE(line.starts_with("web sandbox: off (")) << line;
      EXPECT_NE(line.find(c.reason_mentions), std::string::npos) << line;
    }
  }
}

class SandboxFactsTest : public test_support::TempDir {
 protected:
  std::filesystem::path launcher(std::string_view script, mode_t mode = 0755) {
    auto file = m_root / "launcher";
    std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
    ::chmod(file.c_str(), mode);
    return file;
  }
};

TEST_F(SandboxFactsTest, LearntByRunningTheLauncher) {
  struct Case {
    std::string_view name;
    std::string_view script;
    mode_t mode;
    bool present;
    std::string_view failure_mentions;  // empty: the trial succeeded
  };
  const Case cases[] = {
      // The launcher runs the command it is given: the trial sandbox started and ended well.
      {"works", "shift $(($# - 1)); exec \"$1\"", 0755, true, ""},
      // What the launcher says where user namespaces are forbidden reaches the reason.
      {"refuses", "echo 'bwrap: No permissions to creating new namespace' >&2; exit 1", 0755, true,
       "launcher ended with status 1: bwrap: No permissions to creating new namespace"},
      // Killed by the kernel (a seccomp policy, an out-of-memory kill).
      {"killed", "kill -9 $$", 0755, true, "ended by signal 9"},
      // A file that may not be run counts as no launcher.
      {"not executable", "exit 0", 0644, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxFacts facts = read_sandbox_facts(launcher(c.script, c.mode), 2000ms);
    EXPECT_EQ(facts.launcher_present, c.present);
    if (c.failure_mentions.empty()) {
      EXPECT_EQ(facts.trial_failure, "");
    } else {
      EXPECT_NE(facts.trial_failure.find(c.failure_mentions), std::string::npos) << facts.trial_failure;
    }
  }
  EXPECT_FALSE(read_sandbox_facts(m_root / "missing").launcher_present);
}

TEST_F(SandboxFactsTest, ALauncherThatHangsIsStoppedAtTheLimit) {
  auto started = std::chrono::steady_clock::now();
  SandboxFacts facts = read_sandbox_facts(launcher("exec sleep 30"), 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // not the launcher's 30 s
  EXPECT_EQ(facts.trial_failure, "launcher did not end within 300 ms");
}

}  // namespace
}  // namespace orvanto::shell
