#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace orvanto::reports {

namespace fs = std::filesystem;

// Runs each test with HOME pointed at a fresh folder on the real file system (and no XDG configuration), so
// that the Desktop is HOME/Desktop; restores the environment and deletes the folder afterwards.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvanto-export-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    save("HOME", m_saved_home);
    save("XDG_CONFIG_HOME", m_saved_config);
    ::setenv("HOME", m_root.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    restore("HOME", m_saved_home);
    restore("XDG_CONFIG_HOME", m_saved_config);
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  fs::path desktop() const { return m_root / "Desktop"; }
  fs::path desktop_folder() const { return desktop() / "Orvanto Studio"; }

  fs::path m_root;

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* value = ::getenv(name)) slot = value;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> m_saved_home, m_saved_config;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Waits up to two seconds for a process to write `path`, then reads it.
inline std::string wait_for_file(const fs::path& path) {
  std::error_code error;
  for (int i = 0; i < 200 && fs::file_size(path, error) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the writer finish
  return read_file(path);
}

// Writes an opener script that records its arguments as "COUNT|FIRST" into `log`.
inline void write_recording_opener(const fs::path& opener, const fs::path& log) {
  write_file(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + log.string() + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
}

// A result as text, for readable comparisons: "ok", "true" or "false", or the error text.
inline std::string outcome(const Status& status) {
  return status.has_value() ? "ok" : status.error();
}
inline std::string outcome(const Result<bool>& result) {
  if (!result.has_value()) return result.error();
  return *result ? "true" : "false";
}

// Names in `folder`, hidden ones included.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Marks a folder immutable for its lifetime. The tests run as root, which ignores permission bits; the
// immutable attribute stops root too, so it provokes "Operation not permitted" where a user would meet
// "Permission denied". Not every file system has the attribute: check `active()`.
class ImmutableFolder {
 public:
  explicit ImmutableFolder(const fs::path& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    if (m_fd < 0) return;
    if (::ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) == 0) {
      int flags = m_flags | FS_IMMUTABLE_FL;
      m_active = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
  }
  ~ImmutableFolder() {
    if (m_active) ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
    if (m_fd >= 0) ::close(m_fd);
  }
  ImmutableFolder(const ImmutableFolder&) = delete;
  ImmutableFolder& operator=(const ImmutableFolder&) = delete;
  bool active() const { return m_active; }

 private:
  int m_fd;
  int m_flags = 0;
  bool m_active = false;
};

}  // namespace orvanto::reports
