#include "os/download_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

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
  EXPECT_EQ(staging->parent_path(), downloads());
  EXPECT_TRUE(staging->filename().string().starts_with(".")) << "hidden from the usual folder views";
  struct stat info{};
  ASSERT_EQ(::stat(staging->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u) << "only the user can reach the file while it is written";
  auto second = os::create_download_staging(downloads());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *staging) << "downloads at the same time never share a folder";
}

TEST_F(DownloadFile, PlacesUnderTheFirstFreeNameAndNeverReplaces) {
  fs::create_directories(downloads());
  write(downloads() / "report.pdf", "the user's own");
  write(downloads() / "report (1).pdf", "an earlier download");
  fs::create_symlink("nowhere", downloads() / "report (2).pdf");  // even a dangling link keeps its name
  auto staging = os::create_download_staging(downloads());
  ASSERT_TRUE(staging.has_value());
  write(*staging / std::string(os::STAGED_FILE_NAME), "new bytes");

  auto placed = os::place_download(*staging, downloads(), numbered);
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
  write(*staging / std::string(os::STAGED_FILE_NAME), "bytes");
  auto placed = os::place_download(*staging, downloads(), [](unsigned) { return std::string("same"); });
  ASSERT_FALSE(placed.has_value());
  EXPECT_EQ(placed.error(), "File exists (os error 17)");
  EXPECT_EQ(read(downloads() / "same"), "");
  EXPECT_EQ(read(*staging / std::string(os::STAGED_FILE_NAME)), "bytes");
}

TEST_F(DownloadFile, DiscardingLeavesNothingBehind) {
  auto staging = os::create_download_staging(downloads());
  ASSERT_TRUE(staging.has_value());
  write(*staging / std::string(os::STAGED_FILE_NAME), "partial");
  write(*staging / (std::string(os::STAGED_FILE_NAME) + ".wkdownload"), "partial");
  fs::create_symlink(m_root, *staging / "link");  // removed as an entry, never followed
  os::discard_download_staging(*staging);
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

}  // namespace
}  // namespace orvanto::os
