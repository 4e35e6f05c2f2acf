#include "export/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "base/unique_fd.h"
#include "export/texts.h"
#include "support.h"
#include "support/fake_app.h"

namespace orvanto::reports {
namespace {

using namespace std::chrono_literals;

// "a/a/.../a", `parts` names long.
std::string path_of_depth(size_t parts) {
  std::string path = "a";
  for (size_t i = 1; i < parts; ++i)
    path += "/a";
  return path;
}

TEST(RelativeFilePath, AcceptsOrdinaryNamesOnly) {
  struct Case {
    std::string file;
    bool valid;
  };
  const std::string longest_name(255, 'n');
  const Case cases[] = {
      {.file = "", .valid = false},                                             // empty
      {.file = "/abs", .valid = false},                                         // absolute
      {.file = "a//b", .valid = false},                                         // doubled slash
      {.file = "a/", .valid = false},                                           // trailing slash
      {.file = "./a", .valid = false},                                          // a "." part
      {.file = "a/../b", .valid = false},                                       // a ".." part
      {.file = "..", .valid = false},                                           // the parent itself
      {.file = "a\\b", .valid = false},                                         // backslash
      {.file = "c:x", .valid = false},                                          // colon
      {.file = std::string("a\0b", 3), .valid = false},                         // NUL
      {.file = ".hidden", .valid = true},                                       // a leading full stop is a name
      {.file = "...", .valid = true},                                           // so are three full stops
      {.file = "a b/c d.html", .valid = true},                                  // spaces
      {.file = "отчёт/данные.json", .valid = true},                             // non-ASCII names
      {.file = path_of_depth(MAX_RELATIVE_PATH_DEPTH), .valid = true},          // as deep as allowed
      {.file = path_of_depth(MAX_RELATIVE_PATH_DEPTH + 1), .valid = false},     // one level deeper
      {.file = path_of_depth(1500), .valid = false},                            // deep enough to exhaust descriptors
      {.file = std::string(MAX_RELATIVE_PATH_BYTES, 'x'), .valid = true},       // as long as allowed
      {.file = std::string(MAX_RELATIVE_PATH_BYTES + 1, 'x'), .valid = false},  // one byte longer
      // Four names of the longest length that file systems take fit; a fifth passes the length limit.
      {.file = longest_name + "/" + longest_name + "/" + longest_name + "/" + longest_name, .valid = true},
      {.file = longest_name + "/" + longest_name + "/" + longest_name + "/" + longest_name + "/x", .valid = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 80));
    EXPECT_EQ(validate_relative_path(c.file), c.valid);
  }
}

TEST(TemporaryFolderName, IsIdAndNanosecondsSinceTheEpoch) {
  using std::chrono::system_clock;
  EXPECT_EQ(temporary_folder_name("0123456789ab", system_clock::time_point(1ns)), ".orvanto-0123456789ab-1");
  auto now = temporary_folder_name("0123456789ab", system_clock::time_point(1'700'000'000'123'456'789ns));
  EXPECT_EQ(now, ".orvanto-0123456789ab-1700000000123456789");
  auto before = temporary_folder_name("0123456789ab", system_clock::time_point(-1ns));
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error(), texts::CLOCK_BEFORE_EPOCH);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::string_view ID = "0123456789ab";

// One export folder location on a real Desktop, with its own registry.
class ExportFiles : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(desktop_folder());
    m_final = desktop_folder() / "Report — 0123456789ab";
  }

  // Starts the export and returns its temporary folder.
  fs::path start() {
    auto started = prepare_export(m_exports, ID, m_final);
    EXPECT_TRUE(started.has_value() && *started);
    auto access = m_exports.lock();
    const PendingExport* pending = access->find(ID);
    return pending == nullptr ? fs::path() : pending->temp_dir;
  }
  Status write(std::string_view file, std::string_view bytes, PieceMode mode) {
    return write_export_piece(m_exports, ID, file, as_bytes(bytes), mode);
  }
  bool pending() { return m_exports.lock()->contains(ID); }

  Exports m_exports;
  fs::path m_final;
};

TEST_F(ExportFiles, StartCreatesAHiddenPrivateFolderBesideTheFinalOne) {
  mode_t saved_umask = ::umask(0);  // no umask to make the folder private by chance
  fs::path temp = start();
  ::umask(saved_umask);
  EXPECT_EQ(temp.parent_path(), desktop_folder());
  std::string name = temp.filename().string();
  ASSERT_TRUE(name.starts_with(".orvanto-0123456789ab-"));
  std::string nanos = name.substr(std::string_view(".orvanto-0123456789ab-").size());
  EXPECT_EQ(nanos.size(), 19u);
  EXPECT_EQ(nanos.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(temp));
  EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(m_final));
}

TEST_F(ExportFiles, StartLooksAtWhatHasTheFinalName) {
  struct Case {
    std::string_view why;
    std::function<void(const fs::path& final_dir)> arrange;
    std::string_view expected;
  };
  const Case cases[] = {
      {"a saved folder", [](const fs::path& f) { fs::create_directory(f); }, "false"},
      {"a regular file", [](const fs::path& f) { write_file(f, "x"); }, texts::DESTINATION_TAKEN},
      {"a link to a folder",
       [](const fs::path& f) {
         fs::create_directory(f.parent_path() / "real");
         fs::create_directory_symlink(f.parent_path() / "real", f);
       },
       texts::DESTINATION_TAKEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(desktop_folder());
    fs::create_directory(desktop_folder());
    c.arrange(m_final);
    auto before = names_in(desktop_folder());
    EXPECT_EQ(outcome(prepare_export(m_exports, ID, m_final)), c.expected);
    EXPECT_FALSE(pending());
    EXPECT_EQ(names_in(desktop_folder()), before);  // no temporary folder
  }
}

TEST_F(ExportFiles, SecondStartOfAPendingIdFailsAndTheFirstGoesOn) {
  fs::path temp = start();
  EXPECT_EQ(outcome(prepare_export(m_exports, ID, m_final)), texts::ALREADY_PENDING);
  EXPECT_EQ(names_in(desktop_folder()), std::set<std::string>{temp.filename().string()});
  ASSERT_TRUE(write("a.txt", "abc", PieceMode::Create).has_value());
  ASSERT_TRUE(commit_export(m_exports, ID).has_value());
  EXPECT_EQ(read_file(m_final / "a.txt"), "abc");
}

TEST_F(ExportFiles, FailedFolderCreationRegistersNothing) {
  fs::path final_dir = desktop_folder() / "missing" / "x — 0123456789ab";
  EXPECT_EQ(outcome(prepare_export(m_exports, ID, final_dir)), "No such file or directory (os error 2)");
  EXPECT_FALSE(pending());
}

TEST_F(ExportFiles, StartRefusesADesktopFolderThatBecameALink) {
  // The destination step found a real folder; by the start, a link to another folder has taken its place.
  fs::path elsewhere = m_root / "elsewhere";
  fs::create_directory(elsewhere);
  fs::remove(desktop_folder());
  fs::create_directory_symlink(elsewhere, desktop_folder());
  EXPECT_EQ(outcome(prepare_export(m_exports, ID, m_final)), texts::DESKTOP_FOLDER_IS_LINK);
  EXPECT_FALSE(pending());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ExportFiles, PiecesCreateThenAppend) {
  fs::path temp = start();
  ASSERT_TRUE(write("img/charts/a.svg", "one,", PieceMode::Create).has_value());
  ASSERT_TRUE(write("img/charts/a.svg", "two,", PieceMode::Append).has_value());
  ASSERT_TRUE(write("img/charts/a.svg", "three", PieceMode::Append).has_value());
  ASSERT_TRUE(write("img/b.svg", "", PieceMode::Create).has_value());  // reuses img
  EXPECT_EQ(read_file(temp / "img/charts/a.svg"), "one,two,three");
  EXPECT_EQ(fs::file_size(temp / "img/b.svg"), 0u);
  EXPECT_EQ(names_in(temp / "img"), (std::set<std::string>{"b.svg", "charts"}));
}

TEST_F(ExportFiles, PieceFailuresLeaveTheFileAsItWas) {
  fs::path temp = start();
  ASSERT_TRUE(write("a.txt", "kept", PieceMode::Create).has_value());
  EXPECT_EQ(outcome(write("a.txt", "lost", PieceMode::Create)), "File exists (os error 17)");
  EXPECT_EQ(read_file(temp / "a.txt"), "kept");
  EXPECT_EQ(outcome(write("never.txt", "x", PieceMode::Append)), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(temp / "never.txt"));
  EXPECT_TRUE(pending());
}

TEST_F(ExportFiles, AppendRefusesAFileThatChangedKind) {
  fs::path temp = start();
  fs::create_directory(m_root / "outside");
  write_file(m_root / "outside" / "file", "outside");
  const std::function<void(const fs::path&)> replacements[] = {
      [&](const fs::path& p) { fs::create_symlink(m_root / "outside" / "file", p); },  // a link to a file
      [&](const fs::path& p) { fs::create_directory(p); },                             // a folder
  };
  for (const auto& replace : replacements) {
    ASSERT_TRUE(write("a.txt", "x", PieceMode::Create).has_value());
    fs::remove(temp / "a.txt");
    replace(temp / "a.txt");
    EXPECT_EQ(outcome(write("a.txt", "y", PieceMode::Append)), texts::FILE_CHANGED);
    fs::remove(temp / "a.txt");
  }
  EXPECT_EQ(read_file(m_root / "outside" / "file"), "outside");
}

TEST_F(ExportFiles, FolderComponentsMustBeRealFolders) {
  fs::path temp = start();
  fs::create_directory(m_root / "outside");
  write_file(m_root / "outside" / "file", "x");
  struct Case {
    std::string_view why;
    std::function<void(const fs::path& component)> arrange;
    std::string_view error;
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path& p) { write_file(p, "x"); }, texts::PATH_CROSSES_LINK},
      {"a link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(m_root / "outside", p); },
       texts::PATH_CROSSES_LINK},
      {"a link to a file", [&](const fs::path& p) { fs::create_symlink(m_root / "outside" / "file", p); },
       texts::PATH_CROSSES_LINK},
      {"a dangling link", [&](const fs::path& p) { fs::create_symlink(m_root / "nowhere", p); },
       "File exists (os error 17)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(temp / "sub");
    fs::create_directory(temp / "sub");
    c.arrange(temp / "sub" / "dir");
    EXPECT_EQ(outcome(write("sub/dir/a.txt", "x", PieceMode::Create)), c.error);
  }
  EXPECT_EQ(names_in(m_root / "outside"), std::set<std::string>{"file"});  // nothing written through a link
}

TEST_F(ExportFiles, PieceTestsComeInOrderSizePathRegistry) {
  std::string full(MAX_PIECE_SIZE, 'x');
  std::string too_large(MAX_PIECE_SIZE + 1, 'x');
  // Not started yet: size and path are judged without the registry.
  EXPECT_EQ(outcome(write("../bad", too_large, PieceMode::Create)), texts::PIECE_TOO_LARGE);
  EXPECT_EQ(outcome(write("../bad", "x", PieceMode::Create)), texts::INVALID_FILE_PATH);
  EXPECT_EQ(outcome(write("a.bin", "x", PieceMode::Create)), texts::NOT_STARTED);

  fs::path temp = start();
  ASSERT_TRUE(write("a.bin", full, PieceMode::Create).has_value());  // exactly the limit
  EXPECT_EQ(fs::file_size(temp / "a.bin"), MAX_PIECE_SIZE);
  EXPECT_EQ(outcome(write("b.bin", too_large, PieceMode::Create)), texts::PIECE_TOO_LARGE);
  EXPECT_FALSE(fs::exists(temp / "b.bin"));
}

// Lowers the file-size limit for its lifetime, so that the system takes the first bytes of a write and refuses
// the rest with EFBIG ("File too large"), as a full disk does with ENOSPC.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    m_saved_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = m_saved;
    small.rlim_cur = bytes;
    m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    ::signal(SIGXFSZ, m_saved_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return m_active; }

 private:
  rlimit m_saved{};
  void (*m_saved_handler)(int) = nullptr;
  bool m_active = false;
};

TEST_F(ExportFiles, AWriteThatFailsPartWayLeavesTheFileAsItWas) {
  fs::path temp = start();
  constexpr std::string_view TOO_LARGE = "File too large (os error 27)";
  ASSERT_TRUE(write("kept.bin", std::string(600, 'k'), PieceMode::Create).has_value());
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.active());
    // A first piece that fails leaves no file behind, so that the page can send it again.
    EXPECT_EQ(outcome(write("new.bin", std::string(4096, 'x'), PieceMode::Create)), TOO_LARGE);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "new.bin")));
    // A later piece that fails is cut off again: 400 of its bytes had been written.
    EXPECT_EQ(outcome(write("kept.bin", std::string(4096, 'x'), PieceMode::Append)), TOO_LARGE);
    EXPECT_EQ(read_file(temp / "kept.bin"), std::string(600, 'k'));
  }
  EXPECT_TRUE(pending());
  // Sent again, both pieces land once.
  ASSERT_TRUE(write("new.bin", std::string(4096, 'x'), PieceMode::Create).has_value());
  ASSERT_TRUE(write("kept.bin", std::string(4096, 'x'), PieceMode::Append).has_value());
  EXPECT_EQ(read_file(temp / "new.bin"), std::string(4096, 'x'));
  EXPECT_EQ(read_file(temp / "kept.bin"), std::string(600, 'k') + std::string(4096, 'x'));
}

TEST_F(ExportFiles, CommitMovesTheFolderAndForgetsTheExport) {
  fs::path temp = start();
  ASSERT_TRUE(write("a/b.txt", "x", PieceMode::Create).has_value());
  ASSERT_TRUE(commit_export(m_exports, ID).has_value());
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(read_file(m_final / "a/b.txt"), "x");
  EXPECT_EQ(outcome(write("a/c.txt", "x", PieceMode::Create)), texts::NOT_STARTED);
  EXPECT_EQ(outcome(commit_export(m_exports, ID)), texts::NOT_STARTED);
  EXPECT_EQ(outcome(cancel_export(m_exports, ID)), texts::NOT_STARTED);

  // Starting again finds the saved folder and creates nothing.
  EXPECT_EQ(outcome(prepare_export(m_exports, ID, m_final)), "false");
  EXPECT_EQ(names_in(desktop_folder()), std::set<std::string>{m_final.filename().string()});
}

TEST_F(ExportFiles, TheSavedFolderHasTheUsualModeOfANewFolder) {
  struct Case {
    mode_t mask;
    fs::perms expected;
  };
  using enum fs::perms;
  for (Case c : {Case{022, owner_all | group_read | group_exec | others_read | others_exec},
                 Case{027, owner_all | group_read | group_exec}, Case{077, owner_all}}) {
    SCOPED_TRACE(c.mask);
    mode_t saved_mask = ::umask(c.mask);
    fs::path temp = start();
    EXPECT_EQ(fs::status(temp).permissions(), owner_all);  // private until saved
    auto committed = commit_export(m_exports, ID);
    ::umask(saved_mask);
    ASSERT_TRUE(committed.has_value()) << committed.error();
    EXPECT_EQ(fs::status(m_final).permissions(), c.expected);
    fs::remove_all(m_final);
  }
}

TEST_F(ExportFiles, CommitWithoutPiecesGivesAnEmptyFolder) {
  start();
  ASSERT_TRUE(commit_export(m_exports, ID).has_value());
  EXPECT_TRUE(fs::is_directory(m_final));
  EXPECT_TRUE(fs::is_empty(m_final));
}

TEST_F(ExportFiles, CommitNeverReplacesWhatHasTheFinalNameAndKeepsTheExportForACancel) {
  struct Case {
    std::string_view why;
    std::function<void(const fs::path& final_dir)> arrange;
  };
  const Case cases[] = {
      {"the user made a folder of that name meanwhile", [](const fs::path& f) { fs::create_directory(f); }},
      {"a link that leads nowhere", [&](const fs::path& f) { fs::create_symlink(m_root / "nowhere", f); }},
      {"a regular file", [](const fs::path& f) { write_file(f, "user's"); }},
  };
  const mode_t saved_mask = ::umask(022);  // a mask that would open the folder to others once it is saved
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::path temp = start();
    ASSERT_TRUE(write("a.txt", "x", PieceMode::Create).has_value());
    c.arrange(m_final);
    auto before = fs::symlink_status(m_final).type();
    EXPECT_EQ(outcome(commit_export(m_exports, ID)), texts::DESTINATION_TAKEN);
    EXPECT_TRUE(pending());
    EXPECT_TRUE(fs::exists(temp / "a.txt"));
    EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_all);  // still pending, so still private
    EXPECT_EQ(fs::symlink_status(m_final).type(), before);            // untouched
    if (before == fs::file_type::directory) {
      EXPECT_TRUE(fs::is_empty(m_final));
    }
    ASSERT_TRUE(cancel_export(m_exports, ID).has_value());
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(pending());
    fs::remove(m_final);
  }
  ::umask(saved_mask);
}

TEST_F(ExportFiles, WhatTakesTheTemporaryFolderSNameGetsNoPieceAndIsNeverSaved) {
  struct Case {
    std::string_view why;
    std::function<void(const fs::path& temp, const fs::path& outside)> replace;
  };
  const Case cases[] = {
      {"a link to a folder of another process's choice",
       [](const fs::path& temp, const fs::path& outside) { fs::create_directory_symlink(outside, temp); }},
      {"another real folder", [](const fs::path& temp, const fs::path&) { fs::create_directory(temp); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::path temp = start();
    ASSERT_TRUE(write("a/b.txt", "one,", PieceMode::Create).has_value());
    // Another process moves the folder away and puts something else under its name.
    fs::path moved = desktop_folder() / "moved";
    fs::path outside = m_root / "outside";
    fs::create_directory(outside);
    fs::rename(temp, moved);
    c.replace(temp, outside);

    EXPECT_EQ(outcome(write("a/b.txt", "two", PieceMode::Append)), texts::FILE_CHANGED);
    EXPECT_EQ(outcome(write("c/d.txt", "new", PieceMode::Create)), texts::FILE_CHANGED);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(temp / "c"));
    EXPECT_EQ(read_file(moved / "a/b.txt"), "one,");  // the export's own folder is left as it was

    // Saving it would put the wrong folder, or one that leads outside, under the final name.
    EXPECT_EQ(outcome(commit_export(m_exports, ID)), texts::FILE_CHANGED);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_final)));
    EXPECT_TRUE(pending());
    ASSERT_TRUE(cancel_export(m_exports, ID).has_value());  // a link goes, what it leads to stays
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    EXPECT_TRUE(fs::is_directory(outside));
    fs::remove_all(moved);
    fs::remove_all(outside);
  }
}

TEST_F(ExportFiles, TheDesktopFolderIsHeldFromStartToCommit) {
  fs::path temp = start();
  // The whole "Orvanto Studio" folder is moved away and a link takes its name.
  fs::path moved = desktop() / "moved";
  fs::path outside = m_root / "outside";
  fs::create_directory(outside);
  fs::rename(desktop_folder(), moved);
  fs::create_directory_symlink(outside, desktop_folder());

  ASSERT_TRUE(write("a.txt", "x", PieceMode::Create).has_value());
  ASSERT_TRUE(commit_export(m_exports, ID).has_value());
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(read_file(moved / m_final.filename() / "a.txt"), "x");
  EXPECT_EQ(names_in(moved), std::set<std::string>{m_final.filename().string()});
}

TEST_F(ExportFiles, CommitReportsAFailedRename) {
  fs::path temp = start();
  fs::remove(temp);
  EXPECT_EQ(outcome(commit_export(m_exports, ID)), "No such file or directory (os error 2)");
  EXPECT_TRUE(pending());
}

TEST_F(ExportFiles, CancelDeletesTheTreeWithoutFollowingLinks) {
  fs::path temp = start();
  fs::path outside = m_root / "outside";
  fs::create_directories(outside / "inner");
  write_file(outside / "inner" / "keep.txt", "keep");
  ASSERT_TRUE(write("a/b/c.txt", "x", PieceMode::Create).has_value());
  fs::create_directory_symlink(outside, temp / "a" / "to-folder");
  fs::create_symlink(outside / "inner" / "keep.txt", temp / "a" / "b" / "to-file");
  fs::create_symlink(m_root / "nowhere", temp / "dangling");

  ASSERT_TRUE(cancel_export(m_exports, ID).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  EXPECT_FALSE(pending());
  EXPECT_EQ(read_file(outside / "inner" / "keep.txt"), "keep");
}

TEST_F(ExportFiles, CancelRemovesOnlyTheLinkWhenTheTemporaryFolderIsOne) {
  fs::path temp = start();
  fs::path outside = m_root / "outside";
  fs::create_directory(outside);
  write_file(outside / "keep.txt", "keep");
  fs::remove(temp);
  fs::create_directory_symlink(outside, temp);
  ASSERT_TRUE(cancel_export(m_exports, ID).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

TEST_F(ExportFiles, AFailedCancelStillEndsTheExport) {
  fs::path temp = start();
  ASSERT_TRUE(write("sub/a.txt", "x", PieceMode::Create).has_value());
  {
    DeniedFolder denied(temp / "sub");
    ASSERT_TRUE(denied.active()) << "no way to refuse changes in a folder here";
    // The same refusal reaches a piece that needs a new file there.
    EXPECT_EQ(outcome(write("sub/b.txt", "x", PieceMode::Create)), denied.error());
    EXPECT_EQ(outcome(cancel_export(m_exports, ID)), denied.error());
    EXPECT_FALSE(pending());
    EXPECT_EQ(outcome(write("c.txt", "x", PieceMode::Create)), texts::NOT_STARTED);
    EXPECT_EQ(outcome(cancel_export(m_exports, ID)), texts::NOT_STARTED);
  }
  // What could not be deleted stays, as the folder of an unfinished export does.
  EXPECT_EQ(read_file(temp / "sub" / "a.txt"), "x");
  // The identifier is free again.
  EXPECT_EQ(outcome(prepare_export(m_exports, ID, m_final)), "true");
}

// The descriptors that this process has open now.
size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

TEST_F(ExportFiles, AnEndedPageLosesItsExportsAndOnlyThose) {
  constexpr std::uint64_t DEAD = 7;
  constexpr std::uint64_t ALIVE = 8;
  const size_t descriptors_before = open_descriptors();
  const fs::path other_final = desktop_folder() / "Other — ba9876543210";
  ASSERT_EQ(outcome(prepare_export(m_exports, ID, m_final, DEAD)), "true");
  ASSERT_EQ(outcome(prepare_export(m_exports, "ba9876543210", other_final, ALIVE)), "true");
  ASSERT_EQ(outcome(prepare_export(m_exports, "ffffffffffff", desktop_folder() / "Third — ffffffffffff", DEAD)),
            "true");
  ASSERT_TRUE(write("a/b.txt", "piece", PieceMode::Create).has_value());

  ASSERT_TRUE(cancel_exports_of_page(m_exports, DEAD).has_value());
  // The dead page's hidden folders are gone and their descriptors closed; the other page's export goes on.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(desktop_folder()))
    left.push_back(entry.path().filename().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".orvanto-ba9876543210-")) << left[0];
  EXPECT_FALSE(pending());
  EXPECT_EQ(open_descriptors(), descriptors_before + 1);  // the live export's Desktop folder
  ASSERT_TRUE(commit_export(m_exports, "ba9876543210").has_value());
  EXPECT_TRUE(fs::is_directory(other_final));

  // The page that comes back starts the same report afresh and saves it.
  ASSERT_EQ(outcome(prepare_export(m_exports, ID, m_final, ALIVE + 1)), "true");
  ASSERT_TRUE(write("a/b.txt", "again", PieceMode::Create).has_value());
  ASSERT_TRUE(commit_export(m_exports, ID).has_value());
  EXPECT_EQ(read_file(m_final / "a" / "b.txt"), "again");
  EXPECT_EQ(open_descriptors(), descriptors_before);

  // A page with no exports ends without a word.
  EXPECT_TRUE(cancel_exports_of_page(m_exports, ALIVE).has_value());
}

TEST_F(ExportFiles, CancelDeletesATreeOfAnyDepthWithFewDescriptors) {
  fs::path temp = start();
  ASSERT_TRUE(write("top.txt", "x", PieceMode::Create).has_value());
  // 1500 levels, far deeper than a piece may reach and than absolute paths can name: made by another process
  // inside the folder. Every level has a file, a link and an empty folder beside the way down.
  {
    UniqueFd level(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; depth < 1500; ++depth) {
      ASSERT_EQ(::mkdirat(level.get(), "d", 0700), 0);
      ASSERT_EQ(::mkdirat(level.get(), "e", 0700), 0);
      UniqueFd file(::openat(level.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      ASSERT_TRUE(file);
      ASSERT_EQ(::symlinkat("/", level.get(), "l"), 0);
      UniqueFd next(::openat(level.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(next);
      level = std::move(next);
    }
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit few = saved;
  few.rlim_cur = open_descriptors() + 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  auto cancelled = cancel_export(m_exports, ID);
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(outcome(cancelled), "ok");
  EXPECT_FALSE(pending());
  EXPECT_EQ(names_in(desktop_folder()), std::set<std::string>{});
}

// Lowers the soft limit of open descriptors for its lifetime.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    m_saved_ok = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
    rlimit lowered = m_saved;
    lowered.rlim_cur = limit;
    m_active = m_saved_ok && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() {
    if (m_active) ::setrlimit(RLIMIT_NOFILE, &m_saved);
  }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  bool active() const { return m_active; }

 private:
  rlimit m_saved{};
  bool m_saved_ok = false;
  bool m_active = false;
};

TEST_F(ExportFiles, PendingExportsShareOneDescriptorSoThatNothingElseStarves) {
  // Far more unfinished exports than the lowered limit has room for: an export that held descriptors of its own
  // until it ended would fill the table after a few, and every later export, and any other file the process
  // opens, would fail with "Too many open files".
  constexpr int EXPORTS = 300;
  const size_t before = open_descriptors();
  DescriptorLimit limit(before + 24);
  ASSERT_TRUE(limit.active());
  auto id_of = [](int i) {
    char id[13];
    std::snprintf(id, sizeof id, "%012x", i);
    return std::string(id);
  };
  auto final_of = [&](int i) { return desktop_folder() / ("Report " + std::to_string(i)); };
  for (int i = 0; i < EXPORTS; ++i) {
    ASSERT_EQ(outcome(prepare_export(m_exports, id_of(i), final_of(i))), "true") << i;
    ASSERT_EQ(outcome(write_export_piece(m_exports, id_of(i), "a/b.txt", as_bytes("one,"), PieceMode::Create)), "ok")
        << i;
  }
  EXPECT_EQ(open_descriptors(), before + 1);  // the Desktop folder, once for all of them
  UniqueFd other(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(other) << "the process can open nothing else";
  other = UniqueFd();

  for (int i = 0; i < EXPORTS; ++i) {
    ASSERT_EQ(outcome(write_export_piece(m_exports, id_of(i), "a/b.txt", as_bytes("two"), PieceMode::Append)), "ok")
        << i;
    ASSERT_EQ(outcome(i % 2 == 0 ? commit_export(m_exports, id_of(i)) : cancel_export(m_exports, id_of(i))), "ok") << i;
  }
  EXPECT_EQ(read_file(final_of(0) / "a" / "b.txt"), "one,two");
  EXPECT_EQ(read_file(final_of(EXPORTS - 2) / "a" / "b.txt"), "one,two");
  EXPECT_FALSE(fs::exists(final_of(1)));
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(ExportFiles, OpenShowsOnlyASavedFolder) {
  test_support::FakeApp app;
  EXPECT_EQ(outcome(open_export_folder(app, m_final)), "No such file or directory (os error 2)");
  write_file(m_final, "x");
  EXPECT_EQ(outcome(open_export_folder(app, m_final)), texts::FOLDER_NOT_SAVED);
  fs::remove(m_final);
  fs::create_directory(m_root / "real");
  fs::create_directory_symlink(m_root / "real", m_final);
  EXPECT_EQ(outcome(open_export_folder(app, m_final)), texts::FOLDER_NOT_SAVED);
  fs::remove(m_final);
  EXPECT_TRUE(app.opened.empty());

  fs::create_directory(m_final);
  ASSERT_TRUE(open_export_folder(app, m_final).has_value());
  EXPECT_EQ(app.opened, std::vector<std::string>{"folder|" + m_final.string()});

  // The opener's reason reaches the page.
  app.open_result = fail("No such file or directory (os error 2)");
  EXPECT_EQ(outcome(open_export_folder(app, m_final)), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvanto::reports
