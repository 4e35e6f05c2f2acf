#include "os/download_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/system.h"
#include "support/temp_dir.h"
#include "support/temp_home.h"

namespace orvanto::os {
namespace {

namespace fs = std::filesystem;

class DownloadFile : public test_support::TempDir {
 protected:
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> names(const fs::path& folder) const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder))
      result.push_back(entry.path().filename().string());
    std::ranges::sort(result);
    return result;
  }
  fs::path downloads() const { return m_root / "home" / "Downloads"; }
  // As the shell numbers: "report.pdf", "report (1).pdf", ...
  static std::string numbered(unsigned number) {
    return number == 0 ? "report.pdf" : "report (" + std::to_string(number) + ").pdf";
  }
};

TEST_F(DownloadFile, StagesPrivatelyInAFolderMadeOnDemand) {
  auto staging = os::create_download_staging(downloads());
  ASSERT_TRUE(staging.has_value()) << staging.error();
  EXPECT_EQ(staging->folder.parent_path(), downloads());
  EXPECT_TRUE(staging->folder.filename().string().starts_with(".")) << "hidden from the usual folder views";
  EXPECT_TRUE(staging->claim) << "claimed while the download runs";
  struct stat info{};
  ASSERT_EQ(::stat(staging->folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u) << "only the user can reach the file while it is written";
  auto second = os::create_download_staging(downloads());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->folder, staging->folder) << "downloads at the same time never share a folder";
}

TEST_F(DownloadFile, PlacesUnderTheFirstFreeNameAndNeverReplaces) {
  fs::create_directories(downloads());
  write(downloads() / "report.pdf", "the user's own");
  write(downloads() / "report (1).pdf", "an earlier download");
  fs::create_symlink("nowhere", downloads() / "report (2).pdf");  // even a dangling link keeps its name
  auto staging = os::create_download_staging(downloads());
  ASSERT_TRUE(staging.has_value());
  write(staging->folder / std::string(os::STAGED_FILE_NAME), "new bytes");

  auto placed = os::place_download(staging->folder, downloads(), numbered);
  ASSERT_TRUE(placed.has_value()) << placed.error();
  EXPECT_EQ(*placed, downloads() / "report (3).pdf");
  EXPECT_EQ(read(*placed), "new bytes");
  EXPECT_EQ(read(downloads() / "report.pdf"), "the user's own");
  EXPECT_EQ(read(downloads() / "report (1).pdf"), "an earlier download");
  EXPECT_TRUE(fs::is_symlink(downloads() / "report (2).pdf"));
  EXPECT_EQ(names(downloads()),
            (std::vector<std::string>{"report (1).pdf", "report (2).pdf", "report (3).pdf", "report.pdf"}))
      << "the staging folder is gone";
}

TEST_F(DownloadFile, FailsWhenEveryNameIsTakenAndKeepsTheStagedFile) {
  fs::create_directories(downloads());
  write(downloads() / "same", "");
  auto staging = os::create_download_staging(downloads());
  ASSERT_TRUE(staging.has_value());
  write(staging->folder / std::string(os::STAGED_FILE_NAME), "bytes");
  auto placed = os::place_download(staging->folder, downloads(), [](unsigned) { return std::string("same"); });
  ASSERT_FALSE(placed.has_value());
  EXPECT_EQ(placed.error(), "File exists (os error 17)");
  EXPECT_EQ(read(downloads() / "same"), "");
  EXPECT_EQ(read(staging->folder / std::string(os::STAGED_FILE_NAME)), "bytes");
}

TEST_F(DownloadFile, DiscardingLeavesNothingBehind) {
  auto staging = os::create_download_staging(downloads());
  ASSERT_TRUE(staging.has_value());
  write(staging->folder / std::string(os::STAGED_FILE_NAME), "partial");
  write(staging->folder / (std::string(os::STAGED_FILE_NAME) + ".wkdownload"), "partial");
  fs::create_symlink(m_root, staging->folder / "link");  // removed as an entry, never followed
  os::discard_download_staging(staging->folder);
  EXPECT_EQ(names(downloads()), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(m_root / "home")) << "the link's target is untouched";
}

TEST_F(DownloadFile, FailsWithTheSystemErrorWhenTheFolderCannotBeMade) {
  fs::create_directories(m_root / "home");
  write(downloads(), "a file where the folder should be");
  auto staging = os::create_download_staging(downloads());
  ASSERT_FALSE(staging.has_value());
  EXPECT_TRUE(staging.error().ends_with(")")) << staging.error();
}

TEST_F(DownloadFile, RemovesOnlyTheStagingFoldersThatNoRunningCopyClaims) {
  const std::string partial = std::string(os::STAGED_FILE_NAME) + ".wkdownload";
  // A download that runs: its folder stays, claimed.
  auto running = os::create_download_staging(downloads());
  ASSERT_TRUE(running.has_value());
  write(running->folder / partial, "still coming");
  // Two that a killed copy left: their claims ended with it.
  std::vector<fs::path> abandoned;
  for (int i = 0; i < 2; ++i) {
    auto left = os::create_download_staging(downloads());
    ASSERT_TRUE(left.has_value());
    write(left->folder / partial, "half of it");
    abandoned.push_back(left->folder);
  }  // the claims close here
  // Things that only look alike: a link by the staging name (to a folder of the user's), a file by that name,
  // and the user's own hidden folder.
  fs::create_directories(m_root / "elsewhere");
  write(m_root / "elsewhere" / "keep", "the user's");
  fs::create_directory_symlink(m_root / "elsewhere", downloads() / ".orvanto-download-link");
  write(downloads() / ".orvanto-download-file", "the user's");
  fs::create_directories(downloads() / ".orvanto-own");

  EXPECT_EQ(os::remove_abandoned_download_staging(downloads()), 2);
  for (const auto& folder : abandoned)
    EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_EQ(read(running->folder / partial), "still coming");
  EXPECT_EQ(read(m_root / "elsewhere" / "keep"), "the user's") << "never through a link";
  EXPECT_TRUE(fs::is_symlink(downloads() / ".orvanto-download-link"));
  EXPECT_EQ(read(downloads() / ".orvanto-download-file"), "the user's");
  EXPECT_TRUE(fs::is_directory(downloads() / ".orvanto-own"));

  // Once its download ends, the running one is no one's either.
  running->claim.reset();
  EXPECT_EQ(os::remove_abandoned_download_staging(downloads()), 1);
  EXPECT_FALSE(fs::exists(running->folder));
}

TEST_F(DownloadFile, ASweepOfAMissingFolderDoesNothing) {
  EXPECT_EQ(os::remove_abandoned_download_staging(downloads()), 0);
  EXPECT_FALSE(fs::exists(downloads())) << "the sweep makes no folder";
}

// Where the user has no Downloads folder, user-dirs names the home folder itself: the sweep then walks the home
// folder, among the user's own hidden folders.
class DownloadSweepInHome : public test_support::TempHome {};

TEST_F(DownloadSweepInHome, RemovesOnlyFoldersAsTheProgramLeftThem) {
  fs::create_directories(m_root / ".config");
  std::ofstream(m_root / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << m_root.string() << "\"\n";
  auto downloads = os::downloads_directory();
  ASSERT_TRUE(downloads.has_value());
  ASSERT_EQ(*downloads, m_root);

  struct Case {
    std::string_view folder;
    std::vector<std::string_view> files;
    bool removed;
  };
  const Case cases[] = {
      // The user's own folder whose name merely starts alike.
      {.folder = ".orvanto-download-notes", .files = {"my-notes.txt"}, .removed = false},
      // Even with only the staged file's name in it: the name is not one that the program makes.
      {.folder = ".orvanto-download-todo", .files = {"download"}, .removed = false},
      {.folder = ".orvanto-download-", .files = {"download"}, .removed = false},         // the bare prefix
      {.folder = ".orvanto-download-Ab12Z9x", .files = {"download"}, .removed = false},  // seven characters
      {.folder = ".orvanto-download-Ab1.Z9", .files = {"download"}, .removed = false},   // mkdtemp makes no dot
      // The program's name, but something in it that the program never writes: left whole.
      {.folder = ".orvanto-download-Ab12Z9", .files = {"download", "my-notes.txt"}, .removed = false},
      {.folder = ".orvanto-download-Cd34Y8", .files = {"download.part"}, .removed = false},
      // What a killed copy leaves: the staged file, its partial form, or nothing yet.
      {.folder = ".orvanto-download-Qr34st", .files = {"download", "download.wkdownload"}, .removed = true},
      {.folder = ".orvanto-download-0aZ9kK", .files = {"download.wkdownload"}, .removed = true},
      {.folder = ".orvanto-download-Uv56wx", .files = {}, .removed = true},
  };
  int expected_removed = 0;
  for (const auto& c : cases) {
    fs::create_directory(m_root / c.folder);
    fs::permissions(m_root / c.folder, fs::perms::owner_all);  // as mkdtemp makes it
    for (auto file : c.files)
      std::ofstream(m_root / c.folder / file) << "bytes of " << file;
    expected_removed += c.removed ? 1 : 0;
  }
  // A staging folder whose staged file is a folder: not what the engine writes either.
  fs::create_directories(m_root / ".orvanto-download-Ef78gh" / "download" / "inside");

  EXPECT_EQ(os::remove_abandoned_download_staging(*downloads), expected_removed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(fs::exists(m_root / c.folder), !c.removed);
    if (c.removed) continue;
    for (auto file : c.files) {
      std::ifstream in(m_root / c.folder / file);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "bytes of " + std::string(file));
    }
  }
  EXPECT_TRUE(fs::is_directory(m_root / ".orvanto-download-Ef78gh" / "download" / "inside"));
  EXPECT_TRUE(fs::exists(m_root / ".config" / "user-dirs.dirs"));
}

}  // namespace
}  // namespace orvanto::os
