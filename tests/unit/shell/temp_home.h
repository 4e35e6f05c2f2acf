/*
 * A GoogleTest fixture that gives each test its own HOME. SetUp makes a unique folder under /tmp
 * with mkdtemp and points HOME at it, keeping any old value. TearDown restores or unsets HOME and
 * deletes the folder. settings_file and write_settings place a settings file under that home.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace orvanto::shell::testing {

// Points HOME at a fresh folder for one test and restores it afterwards.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvanto-shell-home-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_home = pattern;
    if (const char* saved = ::getenv("HOME")) m_saved_home = saved;
    ::setenv("HOME", m_home.c_str(), 1);
  }
  void TearDown() override {
    if (m_saved_home)
      ::setenv("HOME", m_saved_home->c_str(), 1);
    else
      ::unsetenv("HOME");
    std::filesystem::remove_all(m_home);
  }
  std::filesystem::path settings_file() const { return m_home / "Orvanto-Studio" / "config.json"; }
  void write_settings(std::string_view text) const {
    std::filesystem::create_directories(settings_file().parent_path());
    std::ofstream(settings_file(), std::ios::binary | std::ios::trunc) << text;
  }

  std::filesystem::path m_home;

 private:
  std::optional<std::string> m_saved_home;
};

}  // namespace orvanto::shell::testing
