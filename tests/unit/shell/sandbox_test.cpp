#include "shell/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "shell/texts.h"
#include "support/temp_dir.h"

namespace orvanto::shell {
namespace {

using namespace std::chrono_literals;
using enum WebSandbox;

struct ChoiceCase {
  std::string_view name;
  SandboxFacts facts;
  WebSandbox sandbox;
  std::string_view reason_mentions;  // in the line for standard error; empty: no line
  std::string_view notice_cause;     // the window's words after "…без песочницы: "; empty: no message
};

SandboxFacts trial(std::string failure, bool timed_out = false) {
  return {.launcher_present = true,
          .trial_failure = std::move(failure),
          .trial_timed_out = timed_out,
          .display_out_of_reach = ""};
}

const ChoiceCase CHOICE_CASES[] = {
    // A desktop with user namespaces, and this project's CI (as root and as a plain user alike).
    {"the trial sandbox ran", trial(""), On, "", ""},
    // The engine would start each page process through a program that is not there.
    {"no launcher",
     {.launcher_present = false, .trial_failure = "", .trial_timed_out = false, .display_out_of_reach = ""},
     Off,
     "/usr/bin/bwrap is missing",
     texts::SANDBOX_NO_LAUNCHER},
    // A kernel or container that forbids unprivileged user namespaces: the page would stay blank.
    {"no user namespaces", trial("bwrap ended with status 1: bwrap: No permissions to creating new"), Off,
     "No permissions to creating new", texts::SANDBOX_REFUSED},
    // Killed by the kernel: no less a refusal.
    {"the trial was killed", trial("bwrap ended by signal 9"), Off, "signal 9", texts::SANDBOX_REFUSED},
    // A slow launcher is a working one: the page waits for it, closed, and support learns why.
    {"the trial was slow", trial("bwrap did not end within 1000 ms", true), On, "did not end within 1000 ms", ""},
    // A display that the page process could not open inside the sandbox would end the program.
    {"display out of reach",
     {.launcher_present = true,
      .trial_failure = "",
      .trial_timed_out = false,
      .display_out_of_reach = "the display's socket /tmp/.X11-unix/X5 is missing"},
     Off,
     "/tmp/.X11-unix/X5",
     texts::SANDBOX_DISPLAY_OUT_OF_REACH},
};

TEST(SandboxChoice, OffOnlyForAMissingOrRefusingLauncherOrAnUnreachableDisplay) {
  for (const auto& c : CHOICE_CASES) {
    SCOPED_TRACE(c.name);
    SandboxChoice choice = choose_sandbox(c.facts);
    EXPECT_EQ(choice.sandbox, c.sandbox);
    std::string line = describe_sandbox_choice(choice);
    if (c.reason_mentions.empty()) {
      EXPECT_EQ(line, "");  // nothing to say in the usual case
    } else {
      EXPECT_TRUE(line.starts_with(c.sandbox == On ? "web sandbox: on (" : "web sandbox: off (")) << line;
      EXPECT_NE(line.find(c.reason_mentions), std::string::npos) << line;
    }
    std::string notice = sandbox_notice(choice);
    if (c.notice_cause.empty()) {
      EXPECT_EQ(notice, "");  // the window says nothing while the sandbox is on
    } else {
      EXPECT_EQ(notice, std::string(texts::SANDBOX_OFF) + std::string(c.notice_cause));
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
    EXPECT_FALSE(facts.trial_timed_out);  // each ends at once, well or badly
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
  EXPECT_TRUE(facts.trial_timed_out);  // slow, not refusing: the choice keeps the sandbox
}

SocketVariables variables(std::optional<std::string> wayland_display, std::optional<std::string> runtime_dir,
                          std::optional<std::string> session_bus) {
  return {.wayland_display = std::move(wayland_display),
          .runtime_dir = std::move(runtime_dir),
          .session_bus = std::move(session_bus)};
}

// A file system of named sockets and folders; everything else is missing.
PathProbe probe_of(std::map<std::string, PathKind> paths) {
  return [paths = std::move(paths)](const std::filesystem::path& path) {
    auto it = paths.find(path.string());
    return it == paths.end() ? PathKind::Missing : it->second;
  };
}

const std::map<std::string, PathKind> SESSION = {
    {"/run/user/1000", PathKind::Folder},           {"/run/user/1000/bus", PathKind::Socket},
    {"/run/user/1000/wayland-0", PathKind::Socket}, {"/tmp", PathKind::Folder},
    {"/tmp/.X11-unix/X0", PathKind::Socket},
};

TEST(LauncherSockets, NamedSoThatTheLauncherBindsThem) {
  struct Case {
    std::string_view name;
    SocketVariables variables;
    std::map<std::string, PathKind> paths;
    // The changes as "NAME=value" or "NAME unset", in order; empty: none.
    std::vector<std::string> changes;
  };
  const std::string runtime = "/run/user/1000";
  const Case cases[] = {
      // The usual session: nothing to change.
      {"relative display, live bus", variables("wayland-0", runtime, "unix:path=/run/user/1000/bus"), SESSION, {}},
      // The launcher would bind /run/user/1000/run/user/1000/wayland-0, which is nothing.
      {"absolute display inside the runtime folder",
       variables("/run/user/1000/wayland-0", runtime, std::nullopt),
       SESSION,
       {"WAYLAND_DISPLAY=wayland-0"}},
      // A trailing slash and dot segments name the same folder.
      {"absolute display, runtime folder with a trailing slash",
       variables("/run/user/1000/./sub/wl-1", runtime + "/", std::nullopt),
       SESSION,
       {"WAYLAND_DISPLAY=sub/wl-1"}},
      // Outside the runtime folder there is no name that the launcher would bind: decided with the display.
      {"absolute display elsewhere", variables("/srv/wl-0", runtime, std::nullopt), SESSION, {}},
      // A prefix of the folder's name is not the folder.
      {"absolute display in a sibling folder", variables("/run/user/10000/wl-0", runtime, std::nullopt), SESSION, {}},
      // Without a runtime folder the name cannot be made relative.
      {"absolute display, no runtime folder",
       variables("/run/user/1000/wayland-0", std::nullopt, std::nullopt),
       SESSION,
       {}},
      // A stale address after logging in again: the session's own bus is there.
      {"stale bus, the session's bus lives",
       variables(std::nullopt, runtime, "unix:path=/tmp/dbus-Ab12,guid=0f"),
       SESSION,
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"}},
      // The engine's launcher would fail to bind the missing folder and the engine would end the program.
      {"stale bus, folder gone, no session bus",
       variables(std::nullopt, "/run/user/2000", "unix:path=/nonexistent/bus"),
       SESSION,
       {"DBUS_SESSION_BUS_ADDRESS unset"}},
      // The folder is there: the launcher copes, and everything else keeps the address it was given.
      {"stale bus, folder there, no session bus",
       variables(std::nullopt, std::nullopt, "unix:path=/tmp/dbus-Ab12"),
       SESSION,
       {}},
      // Escapes in the address are read as the bus library reads them.
      {"escaped live bus", variables(std::nullopt, std::nullopt, "unix:path=/run/user/1000/%62us"), SESSION, {}},
      // Abstract sockets and TCP: the launcher binds nothing for them, and the proxy starts without the bus.
      {"abstract bus", variables(std::nullopt, std::nullopt, "unix:abstract=/tmp/dbus-Xy"), SESSION, {}},
      {"tcp bus", variables(std::nullopt, std::nullopt, "tcp:host=127.0.0.1,port=1"), SESSION, {}},
      // A list: the launcher reads only its first address, a bus library takes the first it reaches. The first
      // live one is put first, alone, instead of the whole list being dropped.
      {"address list, the second lives",
       variables(std::nullopt, "/run/user/2000", "unix:path=/gone/bus;unix:path=/run/user/1000/bus"),
       SESSION,
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"}},
      {"address list, the first lives",
       variables(std::nullopt, std::nullopt, "unix:path=/run/user/1000/bus;unix:path=/gone/bus"),
       SESSION,
       {}},
      // Empty entries are no addresses; an abstract socket binds nothing, so it counts as working.
      {"address list, empty entries and an abstract socket",
       variables(std::nullopt, std::nullopt, ";unix:path=/gone/bus;;unix:abstract=/tmp/dbus-Xy;unix:path=/x/bus"),
       SESSION,
       {"DBUS_SESSION_BUS_ADDRESS=unix:abstract=/tmp/dbus-Xy"}},
      // None lives: as for one stale address, the session's bus, else the list goes when the first folder is gone.
      {"address list, none lives, the session's bus does",
       variables(std::nullopt, runtime, "unix:path=/gone/bus;unix:path=/gone/too"),
       SESSION,
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"}},
      {"address list, none lives",
       variables(std::nullopt, "/run/user/2000", "unix:path=/gone/bus;unix:path=/gone/too"),
       SESSION,
       {"DBUS_SESSION_BUS_ADDRESS unset"}},
      // Both at once, in a fixed order.
      {"both",
       variables("/run/user/1000/wayland-0", runtime, "unix:path=/gone/bus"),
       SESSION,
       {"WAYLAND_DISPLAY=wayland-0", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> changes;
    for (const auto& change : reach_launcher_sockets(c.variables, probe_of(c.paths))) {
      changes.push_back(change.value ? change.name + "=" + *change.value : change.name + " unset");
      EXPECT_NE(
          change.why.find(change.name == "WAYLAND_DISPLAY" ? *c.variables.wayland_display : *c.variables.session_bus),
          std::string::npos)
          << change.why;  // the line says what was there before
    }
    EXPECT_EQ(changes, c.changes);
  }
}

TEST(LauncherSockets, EveryLocalFormOfTheX11DisplayIsNamedSoThatTheSandboxReachesIt) {
  struct Case {
    std::string_view display;
    // DISPLAY after the change; nullopt: left as it is.
    std::optional<std::string_view> named;
    bool within_reach;
  };
  const Case cases[] = {
      // The launcher's own forms.
      {":0", std::nullopt, true},
      {":0.0", std::nullopt, true},
      // Local forms that the X library reaches through the same socket: they used to turn the sandbox off, or
      // (":00") to leave the page process without its display.
      {"unix:0", ":0", true},
      {"unix:0.0", ":0.0", true},
      {":00", ":0", true},
      {":000.00", ":0.0", true},
      {"unix/:0", ":0", true},
      {"unix/somehost:0", ":0", true},  // the unix protocol makes any host local
      {"unix:05", ":5", false},         // local, but this display has no socket file here
      // Host forms and the TCP protocols go over the network, the loopback one too: left as they are.
      {"localhost:0", std::nullopt, false},
      {"localhost:10.0", std::nullopt, false},  // ssh -X
      {"tcp/:0", std::nullopt, false},
      {"inet6/unix:0", std::nullopt, false},
      {"[::1]:0", std::nullopt, false},
      {"example.org:0", std::nullopt, false},
      // Not display names at all.
      {"unix:", std::nullopt, false},
      {":+0", std::nullopt, false},
      {":0.x", std::nullopt, false},
      {"0", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    SocketVariables variables{.wayland_display = std::nullopt,
                              .runtime_dir = std::nullopt,
                              .session_bus = std::nullopt,
                              .x11_display = std::string(c.display)};
    std::string display(c.display);
    std::optional<std::string> named;
    for (const auto& change : reach_launcher_sockets(variables, probe_of(SESSION))) {
      ASSERT_EQ(change.name, "DISPLAY");
      ASSERT_TRUE(change.value.has_value());
      EXPECT_NE(change.why.find(display), std::string::npos) << change.why;
      named = change.value;
      display = *change.value;
    }
    EXPECT_EQ(named, c.named ? std::optional<std::string>(*c.named) : std::nullopt);
    EXPECT_EQ(display_out_of_reach({.kind = DisplayKind::X11, .name = display}, probe_of(SESSION)).empty(),
              c.within_reach);
  }
}

TEST(DisplayReach, OnlyADisplayWhoseSocketTheLauncherBinds) {
  struct Case {
    std::string_view name;
    DisplayFacts display;
    std::string_view out_of_reach;  // a part of the reason; empty: within reach
  };
  using enum DisplayKind;
  const Case cases[] = {
      {"wayland, relative", {.kind = Wayland, .name = "wayland-0"}, ""},
      // Unset: the library's and the launcher's default name.
      {"wayland, unset", {.kind = Wayland, .name = ""}, ""},
      // Left absolute because it lies outside the runtime folder.
      {"wayland, absolute elsewhere", {.kind = Wayland, .name = "/srv/wl-0"}, "/srv/wl-0 lies outside XDG_RUNTIME_DIR"},
      {"x11, :0", {.kind = X11, .name = ":0"}, ""},
      {"x11, with a screen", {.kind = X11, .name = ":0.0"}, ""},
      // Other local forms of the same display are named ":N" at start (below); as they are, the launcher would
      // bind nothing for them.
      {"x11, unix host", {.kind = X11, .name = "unix:0"}, "not a local one"},
      {"x11, leading zero", {.kind = X11, .name = ":00"}, "not a local one"},
      // Host forms and the TCP protocols go over the network, the loopback one too.
      {"x11, tcp protocol", {.kind = X11, .name = "tcp/:0"}, "not a local one"},
      // Xvfb or Xwayland listening on an abstract socket only: the sandbox's network namespace hides it.
      {"x11, no socket file", {.kind = X11, .name = ":5"}, "/tmp/.X11-unix/X5 is missing"},
      // ssh -X: TCP to a port of the host's own loopback, which the sandbox does not share.
      {"x11 over tcp", {.kind = X11, .name = "localhost:10.0"}, "not a local one"},
      {"x11, unreadable", {.kind = X11, .name = ":x"}, "not a local one"},
      // Another backend is not bound by the launcher at all.
      {"other", {.kind = Other, .name = ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason = display_out_of_reach(c.display, probe_of(SESSION));
    if (c.out_of_reach.empty()) {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_NE(reason.find(c.out_of_reach), std::string::npos) << reason;
      SandboxChoice choice = choose_sandbox(
          {.launcher_present = true, .trial_failure = "", .trial_timed_out = false, .display_out_of_reach = reason});
      EXPECT_EQ(choice.sandbox, WebSandbox::Off);
      EXPECT_NE(describe_sandbox_choice(choice).find(reason), std::string::npos);
    }
  }
}

TEST_F(SandboxFactsTest, PathsProbedAsTheLauncherSeesThem) {
  EXPECT_EQ(probe_path(m_root), PathKind::Folder);
  EXPECT_EQ(probe_path(launcher("exit 0")), PathKind::Other);
  EXPECT_EQ(probe_path(m_root / "missing"), PathKind::Missing);
}

}  // namespace
}  // namespace orvanto::shell
