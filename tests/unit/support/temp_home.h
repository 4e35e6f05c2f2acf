#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "temp_dir.h"

namespace orvanto::test_support {

// Runs each test with HOME pointed at a fresh folder on the real file system and no XDG configuration, so that
// the Desktop is HOME/Desktop and the settings file lies below HOME; restores both variables (set or unset) and
// deletes the folder afterwards.
class TempHome : public TempDir {
 protected:
  void SetUp() override {
    m_saved_home = saved("HOME");
    m_saved_config = saved("XDG_CONFIG_HOME");
    TempDir::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("HOME", m_root.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    restore("HOME", m_saved_home);
    restore("XDG_CONFIG_HOME", m_saved_config);
    TempDir::TearDown();
  }

  std::filesystem::path desktop() const { return m_root / "Desktop"; }
  std::filesystem::path desktop_folder() const { return desktop() / "Orvanto Studio"; }
  std::filesystem::path settings_file() const { return m_root / "Orvanto-Studio" / "config.json"; }
  void write_settings(std::string_view text) const {
    std::filesystem::create_directories(settings_file().parent_path());
    std::ofstream(settings_file(), std::ios::binary | std::ios::trunc) << text;
  }

 private:
  static std::optional<std::string> saved(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> m_saved_home;
  std::optional<std::string> m_saved_config;
};

}  // namespace orvanto::test_support
