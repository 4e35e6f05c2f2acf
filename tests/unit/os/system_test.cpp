#include "os/system.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.h"

namespace orvanto::os {
namespace {

namespace fs = std::filesystem;

// The shared temporary HOME, with a way to write its user-dirs.dirs.
class TempHome : public test_support::TempHome {
 protected:
  void write_user_dirs(const std::string& text) {
    fs::create_directories(m_root / ".config");
    std::ofstream(m_root / ".config" / "user-dirs.dirs") << text;
  }
};

TEST(SystemErrorText, IsTheUntranslatedDescriptionWithTheNumber) {
  EXPECT_EQ(os::system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os::system_error_text(EEXIST), "File exists (os error 17)");
  EXPECT_EQ(os::system_error_text(ENOSPC), "No space left on device (os error 28)");
}

TEST_F(TempHome, HomeIsTheEnvironmentValueUntilItIsEmpty) {
  EXPECT_EQ(os::home_directory(), m_root);
  ::setenv("HOME", "", 1);
  auto account = os::home_directory();
  ASSERT_TRUE(account.has_value());  // the account's entry
  EXPECT_NE(*account, fs::path());
  ::unsetenv("HOME");
  EXPECT_EQ(os::home_directory(), account);
}

TEST_F(TempHome, DesktopFollowsUserDirsOrFallsBackToHomeDesktop) {
  struct Case {
    std::string user_dirs;
    fs::path expected;
  };
  const Case cases[] = {
      {"", m_root / "Desktop"},                                                 // nothing configured
      {"XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n", m_root / "Arbeitsfläche"},  // relative to home
      {"# comment\nXDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},              // absolute
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", m_root / "Desktop"},                     // disabled: home itself
      {"XDG_DESKTOP_DIR=\"relative\"\n", m_root / "Desktop"},                   // invalid value ignored
      {"XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", m_root / "Desktop"},                  // another directory
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", m_root / "My \"Desk\""},  // escaped quotes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_dirs);
    write_user_dirs(c.user_dirs);
    auto desktop = os::desktop_directory();
    ASSERT_TRUE(desktop.has_value());
    EXPECT_EQ(*desktop, c.expected);
  }
}

TEST_F(TempHome, DownloadsFollowUserDirsOrFallBackToHomeDownloads) {
  struct Case {
    std::string user_dirs;
    fs::path expected;
  };
  const Case cases[] = {
      {"", m_root / "Downloads"},                                                  // nothing configured
      {"XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n", m_root / "Загрузки"},              // relative to home
      {"XDG_DESKTOP_DIR=\"$HOME/d\"\nXDG_DOWNLOAD_DIR=\"/srv/dl\"\n", "/srv/dl"},  // absolute, among others
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", m_root / "Downloads"},                      // disabled: home itself
      {"XDG_DESKTOP_DIR=\"$HOME/dl\"\n", m_root / "Downloads"},                    // another directory
      {"XDG_DOWNLOAD_DIRECTORY=\"$HOME/x\"\n", m_root / "Downloads"},              // a longer key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_dirs);
    write_user_dirs(c.user_dirs);
    auto downloads = os::downloads_directory();
    ASSERT_TRUE(downloads.has_value());
    EXPECT_EQ(*downloads, c.expected);
  }
}

TEST_F(TempHome, DesktopIgnoresAUserDirsFileThatIsNoSmallRegularFile) {
  const std::string line = "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n";
  write_user_dirs(line + std::string(64 * 1024, '#'));
  EXPECT_EQ(os::desktop_directory(), m_root / "Desktop");  // over the limit: not read at all

  fs::path file = m_root / ".config" / "user-dirs.dirs";
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open for good; the lookup must return at once.
  auto lookup = std::async(std::launch::async, [] { return os::desktop_directory(); });
  bool returned = lookup.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) {
    // Let the stuck lookup go, so that the test can end: a writer's open completes the reader's.
    int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  ASSERT_TRUE(returned) << "the lookup waited on a FIFO";
  EXPECT_EQ(lookup.get(), m_root / "Desktop");
}

// Whether `pid` is a child of this process that has ended and was not collected.
bool is_zombie_child(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The children of this process that /proc lists, zombies included.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  std::ifstream list("/proc/self/task/" + std::to_string(::gettid()) + "/children");
  for (pid_t pid = 0; list >> pid;)
    found.push_back(pid);
  return found;
}

TEST(SpawnWatched, StartsTheProgramWithOneArgumentAndTheMainLoopCollectsIt) {
  char pattern[] = "/tmp/orvanto-spawn-XXXXXX";
  fs::path dir = ::mkdtemp(pattern);
  fs::path out = dir / "out";
  fs::path script = dir / "record";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << ".part'\n"
                        << "mv '" << out.string() << ".part' '" << out.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);

  ASSERT_TRUE(children().empty());
  ASSERT_TRUE(os::spawn_watched(script, "a b; $(touch x)").has_value());
  std::vector<pid_t> started = children();
  ASSERT_EQ(started.size(), 1u);
  for (int i = 0; i < 500 && !is_zombie_child(started[0]); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(is_zombie_child(started[0])) << "the child ended, and nothing but the main loop collects it";
  std::ifstream in(out);
  std::string recorded((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(recorded, "1|a b; $(touch x)");  // one argument, no shell

  for (int i = 0; i < 500 && !children().empty(); ++i)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(children().empty()) << "the child watch collected the child";

  auto missing = os::spawn_watched(dir / "missing", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvanto::os
