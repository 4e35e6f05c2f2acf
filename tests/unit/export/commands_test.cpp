/*
 * Drives the four export commands through an `ExportRun` on a temporary home and checks each
 * answer as one string, together with the folders it leaves on the disk. A started export writes
 * its pieces into a hidden ".orvanto-" folder inside the Desktop folder. A finish either moves
 * them to a folder named "title — id" or, when cancelled, removes them. Open then asks the app to
 * show that saved folder, which the fake app records in `opened`. Pending exports live only in the
 * run's registry, behind a lock, so a second run or a lock left poisoned changes what the commands
 * answer.
 */
#include "export/commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "export/destination.h"
#include "export/files.h"
#include "export/texts.h"
#include "export_run.h"
#include "support.h"

namespace orvanto::reports {
namespace {

// The four command names as the table registers them; `NamesTheFourCommandsInOrder` checks both
// the names and their order.
constexpr std::string_view BEGIN = "begin_report_export";
constexpr std::string_view WRITE = "write_report_piece";
constexpr std::string_view FINISH = "finish_report_export";
constexpr std::string_view OPEN = "open_report_export";

// A command's answer as text: the JSON result, or "error: " and the error text.
std::string answer(const platform::CommandReply& reply) {
  // Success replies are JSON texts such as "true", "false" or "null", so one string comparison
  // covers results and errors alike.
  return reply.has_value() ? *reply : "error: " + reply.error();
}
std::string error(std::string_view text) {
  return "error: " + std::string(text);
}

// The argument texts are built by splicing the values in as they are, so the tests pass only ids
// and titles that need no JSON escaping.
std::string target(std::string_view id, std::string_view title) {
  return R"({"id":")" + std::string(id) + R"(","title":")" + std::string(title) + "\"}";
}
// `bytes` goes in as raw JSON text, so a test can pass any array, including one a byte longer than
// a piece may be.
std::string piece(std::string_view id, std::string_view file, std::string_view bytes, bool first) {
  return R"({"id":")" + std::string(id) + R"(","file":")" + std::string(file) + R"(","bytes":)" + std::string(bytes) +
         R"(,"first":)" + (first ? "true" : "false") + "}";
}
std::string finish(std::string_view id, bool cancel) {
  return R"({"id":")" + std::string(id) + R"(","cancel":)" + (cancel ? "true" : "false") + "}";
}

constexpr std::string_view ID = "0123456789ab";

class Commands : public TempHome {
 protected:
  void SetUp() override { TempHome::SetUp(); }
  // Expects the title in its saved form, e.g. "Итоги: март" is saved as "Итоги  март", because the
  // colon becomes a space.
  fs::path final_dir(std::string_view title, std::string_view id = ID) const {
    return desktop_folder() / (std::string(title) + " — " + std::string(id));
  }
  // The hidden temporary folders inside "Orvanto Studio".
  std::set<std::string> temporary_folders() const {
    std::set<std::string> found;
    for (const auto& name : names_in(desktop_folder()))
      if (name.starts_with(".orvanto-")) found.insert(name);
    return found;
  }

  // A fresh run for each test, so no export started in one test is pending in another.
  ExportRun m_run;
};

TEST(CommandTable, NamesTheFourCommandsInOrder) {
  // The table is built against a registry, even though only the names are read here.
  Exports exports;
  std::vector<std::string_view> in_table;
  for (const auto& command : export_commands(exports))
    in_table.push_back(command.name);
  const std::vector<std::string_view> expected = {BEGIN, WRITE, FINISH, OPEN};
  EXPECT_EQ(in_table, expected);
  EXPECT_EQ(std::vector<std::string_view>(export_command_names().begin(), export_command_names().end()), expected);
}

TEST_F(Commands, WriteAReportThenShowIt) {
  // "true" means a new export was started; its temporary folder now exists.
  EXPECT_EQ(answer(m_run.call(BEGIN, target(ID, "Итоги: март"))), "true");
  EXPECT_EQ(answer(m_run.call(WRITE, piece(ID, "index.html", "[60,104]", true))), "null");
  EXPECT_EQ(answer(m_run.call(WRITE, piece(ID, "index.html", "[62]", false))), "null");
  EXPECT_EQ(answer(m_run.call(WRITE, piece(ID, "img/empty.svg", "[]", true))), "null");
  // With no `bytes` key in the text, the binary vector given to `call` supplies the piece's bytes.
  EXPECT_EQ(answer(m_run.call(WRITE, R"({"id":"0123456789ab","file":"b64.bin","first":true})",
                              std::vector<std::uint8_t>{0, 1, 255})),
            "null");
  EXPECT_FALSE(fs::exists(final_dir("Итоги  март")));  // nothing visible before the commit
  EXPECT_EQ(answer(m_run.call(FINISH, finish(ID, false))), "null");

  fs::path saved = final_dir("Итоги  март");
  // The second piece has `first` false, so it is appended: "<h" from [60,104] plus ">" from [62]
  // gives "<h>".
  EXPECT_EQ(read_file(saved / "index.html"), "<h>");
  // An empty array still creates the file, and its parent folder "img" too.
  EXPECT_EQ(fs::file_size(saved / "img/empty.svg"), 0u);
  EXPECT_EQ(read_file(saved / "b64.bin"), std::string("\x00\x01\xff", 3));
  EXPECT_TRUE(temporary_folders().empty());

  // Starting the saved export again reports it as saved, and it can be shown.
  EXPECT_EQ(answer(m_run.call(BEGIN, target(ID, "Итоги: март"))), "false");
  EXPECT_TRUE(temporary_folders().empty());
  EXPECT_EQ(answer(m_run.call(OPEN, target(ID, "Итоги: март"))), "null");
  EXPECT_EQ(m_run.app.opened, std::vector<std::string>{"folder|" + saved.string()});
}

TEST_F(Commands, AnArgumentErrorEndsTheCallBeforeAnyWork) {
  ASSERT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), "true");
  // The temporary folder's name is taken before the bad call, so the check below can look inside
  // it.
  auto temp = *temporary_folders().begin();
  EXPECT_EQ(answer(m_run.call(WRITE, R"({"id":"0123456789ab","file":"a.txt","bytes":[1]})")),
            error("invalid args `first` for command `write_report_piece`: "
                  "command write_report_piece missing required key first"));
  // The refused piece wrote nothing into the pending export's folder.
  EXPECT_TRUE(fs::is_empty(desktop_folder() / temp));

  // With the Desktop gone, the last check shows that neither refused call below created anything
  // on the disk.
  fs::remove_all(desktop());
  EXPECT_EQ(answer(m_run.call(BEGIN, R"({"id":"0123456789ab"})")),
            error("invalid args `title` for command `begin_report_export`: "
                  "command begin_report_export missing required key title"));
  EXPECT_EQ(answer(m_run.call(OPEN, target("not-an-id", "x"))), error(texts::INVALID_ID));
  EXPECT_FALSE(fs::exists(desktop()));
}

TEST_F(Commands, FinishWithoutPiecesSavesAnEmptyFolder) {
  // An empty title is saved under the default name "Результат".
  ASSERT_EQ(answer(m_run.call(BEGIN, target(ID, ""))), "true");
  EXPECT_EQ(answer(m_run.call(FINISH, finish(ID, false))), "null");
  EXPECT_TRUE(fs::is_directory(final_dir("Результат")));
  EXPECT_TRUE(fs::is_empty(final_dir("Результат")));
}

TEST_F(Commands, CancelLeavesNothingAndForgets) {
  ASSERT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), "true");
  ASSERT_EQ(answer(m_run.call(WRITE, piece(ID, "a/b.txt", "[1]", true))), "null");
  EXPECT_EQ(answer(m_run.call(FINISH, finish(ID, true))), "null");
  EXPECT_TRUE(fs::is_empty(desktop_folder()));
  // Cancel drops the id from the registry, so a second cancel is refused as not started.
  EXPECT_EQ(answer(m_run.call(FINISH, finish(ID, true))), error(texts::NOT_STARTED));
  EXPECT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), "true");  // like never started
}

TEST_F(Commands, PieceAndFinishTakeAnyIdButOnlyStartedOnes) {
  // Writes and finishes look the id up in the registry and nothing else, so ids that are invalid
  // or look like paths get the same NOT_STARTED answer.
  for (std::string_view id : {"x", "", "0123456789ab", "../../etc"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(answer(m_run.call(WRITE, piece(id, "a.txt", "[1]", true))), error(texts::NOT_STARTED));
    EXPECT_EQ(answer(m_run.call(FINISH, finish(id, false))), error(texts::NOT_STARTED));
    EXPECT_EQ(answer(m_run.call(FINISH, finish(id, true))), error(texts::NOT_STARTED));
  }
}

// Ids are compared byte for byte, so the two spellings are separate exports with separate folders.
TEST_F(Commands, IdsDifferingInCaseAreSeparateExports) {
  ASSERT_EQ(answer(m_run.call(BEGIN, target("0123456789ab", "r"))), "true");
  ASSERT_EQ(answer(m_run.call(BEGIN, target("0123456789AB", "r"))), "true");
  ASSERT_EQ(answer(m_run.call(WRITE, piece("0123456789AB", "a.txt", "[65]", true))), "null");
  ASSERT_EQ(answer(m_run.call(FINISH, finish("0123456789AB", false))), "null");
  EXPECT_EQ(read_file(final_dir("r", "0123456789AB") / "a.txt"), "A");
  EXPECT_FALSE(fs::exists(final_dir("r", "0123456789ab")));
  // The lower-case id is still pending, so starting it again is refused.
  EXPECT_EQ(answer(m_run.call(BEGIN, target("0123456789ab", "r"))), error(texts::ALREADY_PENDING));
}

TEST_F(Commands, ANewRunForgetsPendingExportsButKeepsTheirFolders) {
  ASSERT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), "true");
  auto before = temporary_folders();
  // A fresh run has an empty registry, yet the first run's temporary folder stays on the disk.
  ExportRun next_run;
  EXPECT_EQ(answer(next_run.call(WRITE, piece(ID, "a.txt", "[1]", true))), error(texts::NOT_STARTED));
  EXPECT_EQ(answer(next_run.call(FINISH, finish(ID, false))), error(texts::NOT_STARTED));
  EXPECT_EQ(temporary_folders(), before);
  EXPECT_EQ(answer(next_run.call(BEGIN, target(ID, "x"))), "true");  // a second temporary folder
  EXPECT_EQ(temporary_folders().size(), 2u);
}

TEST_F(Commands, ADamagedRegistryStopsEveryCommandButOpen) {
  ASSERT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), "true");
  ASSERT_EQ(answer(m_run.call(FINISH, finish(ID, false))), "null");
  ASSERT_EQ(answer(m_run.call(BEGIN, target("0123456789cd", "y"))), "true");
  // Throwing while `access` holds the lock leaves it poisoned for every later command that needs
  // the registry.
  try {
    auto access = m_run.exports().lock();
    throw std::runtime_error("a command failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(answer(m_run.call(BEGIN, target("0123456789ef", "z"))), error(texts::POISONED_LOCK));
  EXPECT_EQ(answer(m_run.call(WRITE, piece("0123456789cd", "a.txt", "[1]", true))), error(texts::POISONED_LOCK));
  EXPECT_EQ(answer(m_run.call(FINISH, finish("0123456789cd", false))), error(texts::POISONED_LOCK));
  EXPECT_EQ(answer(m_run.call(FINISH, finish("0123456789cd", true))), error(texts::POISONED_LOCK));
  // A saved folder is still answered from the disk; piece checks still come before the lock.
  EXPECT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), "false");
  EXPECT_EQ(answer(m_run.call(OPEN, target(ID, "x"))), "null");
  EXPECT_EQ(m_run.app.opened, std::vector<std::string>{"folder|" + final_dir("x").string()});
  // The file path is checked before the lock is taken, so the path error comes rather than the
  // lock error.
  EXPECT_EQ(answer(m_run.call(WRITE, piece("0123456789cd", "../a", "[1]", true))), error(texts::INVALID_FILE_PATH));
}

TEST_F(Commands, DesktopProblemsReachTheCaller) {
  // `fail` makes the Desktop lookup fail; its text reaches the caller unchanged.
  m_run.app.set_desktop_dir(fail("unknown path"));
  EXPECT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), error("unknown path"));
  EXPECT_EQ(answer(m_run.call(OPEN, target(ID, "x"))), error("unknown path"));

  m_run.app.set_desktop_dir(desktop());
  fs::create_directories(desktop());
  fs::create_directory(m_root / "real");
  // The Desktop folder is replaced by a link to a real folder, which both commands refuse.
  fs::create_directory_symlink(m_root / "real", desktop_folder());
  EXPECT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), error(texts::DESKTOP_FOLDER_IS_LINK));
  EXPECT_EQ(answer(m_run.call(OPEN, target(ID, "x"))), error(texts::DESKTOP_FOLDER_IS_LINK));
}

TEST_F(Commands, OpenNeedsASavedFolder) {
  // OPEN resolves the destination first and then reports the system's text for the missing folder.
  EXPECT_EQ(answer(m_run.call(OPEN, target(ID, "x"))), error("No such file or directory (os error 2)"));
  EXPECT_TRUE(fs::is_directory(desktop_folder()));  // resolving creates the Desktop folder, as a start does
  // A regular file stands where the saved folder would be: OPEN refuses to show it, and BEGIN
  // finds the name taken.
  write_file(final_dir("x"), "");
  EXPECT_EQ(answer(m_run.call(OPEN, target(ID, "x"))), error(texts::FOLDER_NOT_SAVED));
  EXPECT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), error(texts::DESTINATION_TAKEN));
}

TEST_F(Commands, ATitleOfWideLettersIsCutSoThatTheExportIsSaved) {
  // The longest id, 48 digits, leaves the least room for the title in a folder name.
  const std::string long_id(48, 'a');
  // With " — " of 5 bytes and 48 id bytes, 202 bytes remain for the title: 50 four-byte letters
  // (200 bytes) or 67 three-byte ones (201 bytes).
  const std::string letters[] = {"\xf0\xa0\x80\x80", "中"};  // U+20000 of four bytes, U+4E2D of three
  for (const auto& letter : letters) {
    std::string title;
    for (int i = 0; i < 80; ++i)
      title += letter;
    SCOPED_TRACE(letter);
    ASSERT_EQ(answer(m_run.call(BEGIN, target(long_id, title))), "true");
    EXPECT_EQ(answer(m_run.call(WRITE, piece(long_id, "a.txt", "[104,105]", true))), "null");
    EXPECT_EQ(answer(m_run.call(FINISH, finish(long_id, false))), "null");
    EXPECT_EQ(answer(m_run.call(OPEN, target(long_id, title))), "null");
    // The name comes from `export_folder_name`, so the test follows the same cut that the commands
    // make.
    fs::path saved = desktop_folder() / export_folder_name(long_id, title);
    EXPECT_LE(saved.filename().native().size(), 255u);
    EXPECT_EQ(read_file(saved / "a.txt"), "hi");
    // Starting again computes the same cut name, finds the saved folder and answers "false".
    EXPECT_EQ(answer(m_run.call(BEGIN, target(long_id, title))), "false");  // found again under the same name
    // Removed, so the next letter starts from an empty Desktop folder.
    fs::remove_all(saved);
  }
}

TEST_F(Commands, FullPiecesAsJsonAndAsBinaryWriteTheSameFile) {
  // A piece of exactly `MAX_PIECE_SIZE` bytes, byte i holding i % 256, built once as a JSON array
  // and once as a binary vector.
  std::string array = "[";
  std::vector<std::uint8_t> binary;
  for (size_t i = 0; i < MAX_PIECE_SIZE; ++i) {
    array += std::to_string(i % 256) + (i + 1 < MAX_PIECE_SIZE ? "," : "]");
    binary.push_back(static_cast<std::uint8_t>(i % 256));
  }
  ASSERT_EQ(answer(m_run.call(BEGIN, target(ID, "x"))), "true");
  EXPECT_EQ(answer(m_run.call(WRITE, piece(ID, "array.bin", array, true))), "null");
  EXPECT_EQ(answer(m_run.call(WRITE, R"({"id":"0123456789ab","file":"base64.bin","first":true})", binary)), "null");
  // One byte over the limit, sent as binary, is refused.
  binary.push_back(0);
  EXPECT_EQ(answer(m_run.call(WRITE, R"({"id":"0123456789ab","file":"d.bin","first":true})", binary)),
            error(texts::PIECE_TOO_LARGE));
  // The closing bracket is swapped for ",0]", giving the same one byte too many in JSON form.
  EXPECT_EQ(answer(m_run.call(WRITE, piece(ID, "c.bin", array.substr(0, array.size() - 1) + ",0]", true))),
            error(texts::PIECE_TOO_LARGE));
  ASSERT_EQ(answer(m_run.call(FINISH, finish(ID, false))), "null");
  std::string written = read_file(final_dir("x") / "array.bin");
  ASSERT_EQ(written.size(), MAX_PIECE_SIZE);
  // Every 4099th byte is compared, which samples the whole file without checking each byte.
  for (size_t i = 0; i < MAX_PIECE_SIZE; i += 4099)
    ASSERT_EQ(static_cast<unsigned char>(written[i]), i % 256);
  EXPECT_EQ(read_file(final_dir("x") / "base64.bin"), written);
  // A refused piece leaves no file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(final_dir("x") / "c.bin"));
  EXPECT_FALSE(fs::exists(final_dir("x") / "d.bin"));
}

}  // namespace
}  // namespace orvanto::reports
