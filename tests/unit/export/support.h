#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "support/temp_home.h"

namespace orvanto::reports {

namespace fs = std::filesystem;

// The shared temporary-HOME fixture, under the name that the export tests use.
using TempHome = test_support::TempHome;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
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

// Refuses every change inside a folder for its lifetime, whoever runs the tests. A user gets the folder's write
// bits taken away ("Permission denied"). Root ignores those bits: it gets the immutable attribute ("Operation not
// permitted"), or where the file system has none, a read-only bind mount of the folder over itself ("Read-only
// file system"). `error()` is the system error text that a change inside then meets.
class DeniedFolder {
 public:
  explicit DeniedFolder(const fs::path& folder) : m_folder(folder) {
    if (::geteuid() != 0) {
      m_active = ::chmod(folder.c_str(), 0555) == 0;
      m_kind = Kind::Mode;
      m_error = "Permission denied (os error 13)";
      return;
    }
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) == 0) {
      int flags = m_flags | FS_IMMUTABLE_FL;
      if (::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0) {
        m_active = true;
        m_kind = Kind::Immutable;
        m_error = "Operation not permitted (os error 1)";
        return;
      }
    }
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      m_kind = Kind::ReadOnlyMount;
      m_active = ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      m_error = "Read-only file system (os error 30)";
      if (!m_active) ::umount2(folder.c_str(), MNT_DETACH);
    }
  }
  ~DeniedFolder() {
    if (m_active) {
      switch (m_kind) {
        case Kind::Mode:
          ::chmod(m_folder.c_str(), 0755);
          break;
        case Kind::Immutable:
          ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
          break;
        case Kind::ReadOnlyMount:
          ::umount2(m_folder.c_str(), MNT_DETACH);
          break;
      }
    }
    if (m_fd >= 0) ::close(m_fd);
  }
  DeniedFolder(const DeniedFolder&) = delete;
  DeniedFolder& operator=(const DeniedFolder&) = delete;

  bool active() const { return m_active; }
  const std::string& error() const { return m_error; }

 private:
  enum class Kind { Mode, Immutable, ReadOnlyMount };
  fs::path m_folder;
  Kind m_kind = Kind::Mode;
  int m_fd = -1;
  int m_flags = 0;
  bool m_active = false;
  std::string m_error;
};

}  // namespace orvanto::reports
