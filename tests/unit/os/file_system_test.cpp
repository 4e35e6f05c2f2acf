/*
 * Checks that `read_small_file` returns a file's bytes only for regular files, following links, up
 * to a size limit, and that `rename_without_replacing` moves an entry only when nothing holds the
 * target name, reporting an errno value otherwise. Each table case clears the path, arranges one
 * situation and compares the result.
 */
#include "os/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/unique_fd.h"
#include "support/temp_dir.h"

namespace orvanto::os {
namespace {

namespace fs = std::filesystem;

class FileSystem : public test_support::TempDir {
 protected:
  void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
};

TEST_F(FileSystem, ReadsOnlySmallRegularFiles) {
  fs::path file = m_root / "file";
  struct Case {
    std::string_view why;
    std::function<void()> arrange;
    std::optional<std::string> expected;
  };
  // With a limit of 100, 100 bytes come back whole and 101 give nothing. The FIFO case has to
  // return rather than wait for a writer, and `/dev/zero`, reached through a link, is turned away
  // as a non-regular file.
  const Case cases[] = {
      {"missing", [] {}, std::nullopt},
      {"empty", [&] { write(file, ""); }, ""},
      {"exactly the limit", [&] { write(file, std::string(100, 'x')); }, std::string(100, 'x')},
      {"one byte over the limit", [&] { write(file, std::string(101, 'x')); }, std::nullopt},
      {"a link to a small file", [&] { write(m_root / "target", "abc"), fs::create_symlink("target", file); }, "abc"},
      {"a folder", [&] { fs::create_directory(file); }, std::nullopt},
      {"a FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, std::nullopt},
      {"a device that never ends", [&] { fs::create_symlink("/dev/zero", file); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // `remove_all` clears whatever the previous case left, a folder or a link, so each case starts
    // from an empty name.
    fs::remove_all(file);
    c.arrange();
    EXPECT_EQ(os::read_small_file(file, 100), c.expected);
  }
}

TEST_F(FileSystem, RenameNeverReplacesWhatHasTheName) {
  // Both names are resolved against this one directory descriptor.
  UniqueFd folder(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  struct Case {
    std::string_view why;
    std::function<void(const fs::path& to)> arrange;
    int expected;
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path&) {}, 0},
      {"an empty folder", [](const fs::path& to) { fs::create_directory(to); }, EEXIST},
      {"a file", [&](const fs::path& to) { write(to, "x"); }, EEXIST},
      {"a link that leads nowhere", [](const fs::path& to) { fs::create_symlink("nowhere", to); }, EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(m_root / "from");
    fs::remove_all(m_root / "to");
    fs::create_directory(m_root / "from");
    write(m_root / "from" / "data", "data");
    c.arrange(m_root / "to");
    // `symlink_status` does not follow links, so even a dangling link's type is recorded and must
    // be unchanged after a refused rename.
    auto before = fs::symlink_status(m_root / "to").type();
    EXPECT_EQ(os::rename_without_replacing(folder.get(), "from", folder.get(), "to"), c.expected);
    if (c.expected == 0) {
      EXPECT_TRUE(fs::exists(m_root / "to" / "data"));
      EXPECT_FALSE(fs::exists(m_root / "from"));
    } else {
      EXPECT_EQ(fs::symlink_status(m_root / "to").type(), before);
      EXPECT_TRUE(fs::exists(m_root / "from" / "data"));
    }
  }
  // A missing source gives `ENOENT`.
  EXPECT_EQ(os::rename_without_replacing(folder.get(), "missing", folder.get(), "other"), ENOENT);
}

}  // namespace
}  // namespace orvanto::os
