#include "export/destination.h"

#include <gtest/gtest.h>

#include <functional>

#include "export/texts.h"
#include "support.h"

namespace orvanto::reports {
namespace {

struct IdCase {
  std::string_view id;
  bool valid;
};
constexpr IdCase ID_CASES[] = {
    {.id = "0123456789ab", .valid = true},                                        // 12 digits, the shortest
    {.id = "0123456789abcdef0123456789ABCDEF0123456789abcdef", .valid = true},    // 48 digits, the longest
    {.id = "0123456789a", .valid = false},                                        // 11 digits
    {.id = "0123456789abcdef0123456789ABCDEF0123456789abcdef0", .valid = false},  // 49 digits
    {.id = "0123456789AB", .valid = true},                                        // upper case is as good
    {.id = "0123456789aG", .valid = false},                                       // G is no hexadecimal digit
    {.id = "0123456789a\xc3\xa9", .valid = false},                                // a non-ASCII byte
    {.id = "0123456789ab ", .valid = false},                                      // trailing space
    {.id = "", .valid = false},                                                   // empty
};

TEST(ExportId, AcceptsTwelveToFortyEightHexDigits) {
  for (const auto& c : ID_CASES) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(validate_export_id(c.id), c.valid);
  }
}

struct TitleCase {
  std::string title;
  std::string expected;
};

TEST(ExportTitle, KeepsLettersAndNumbersAndReplacesTheRest) {
  const TitleCase cases[] = {
      {"", "Результат"},                                             // nothing given
      {" . .. .", "Результат"},                                      // only spaces and full stops
      {" . Отчёт: март/2024 . ", "Отчёт  март 2024"},                // inner spaces stay, the ends are trimmed
      {"«Итоги»", "«Итоги»"},                                        // guillemets are kept
      {"Итоги (неделя 2)_final-1.5", "Итоги (неделя 2)_final-1.5"},  // the six kept ASCII signs
      {"x² ½ Ⅻ ٣ 日本", "x² ½ Ⅻ ٣ 日本"},                            // No, No, Nl, Nd and Alphabetic characters
      {"a😀b", "a b"},                                               // an emoji is one character, one space
      {"a\tb\nc", "a b c"},                                          // control characters
      {"a/b:c\\d\"e!f,g", "a b c d e f g"},                          // path and punctuation signs
      {"a\xffz", "a z"},                                             // an invalid byte counts as one character
      {"a\xe2\x82z", "a z"},                                         // so does a truncated sequence
      {std::string(100, 'a'), std::string(80, 'a')},                 // only the first 80 characters
      {std::string(79, 'a') + ". bcd", std::string(79, 'a')},        // trimmed after cutting at 80
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(sanitize_export_title(c.title), c.expected);
  }
}

TEST(ExportTitle, CountsCharactersNotBytes) {
  std::string title;
  for (int i = 0; i < 100; ++i)
    title += "ж";
  std::string expected;
  for (int i = 0; i < 80; ++i)
    expected += "ж";
  EXPECT_EQ(sanitize_export_title(title), expected);
}

// `count` copies of `text`.
std::string repeated(std::string_view text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i)
    result += text;
  return result;
}

TEST(ExportFolderName, IsCutAtACharacterSoThatItFitsTheNameLimit) {
  const std::string id12 = "0123456789ab";
  const std::string id48(48, 'f');
  struct Case {
    std::string_view why;
    std::string title;
    std::string id;
    std::string expected_title;
  };
  const Case cases[] = {
      {"a short title stays whole", "Итоги", id12, "Итоги"},
      {"80 Cyrillic letters (160 bytes) fit", repeated("ж", 80), id48, repeated("ж", 80)},
      // 80 letters of three bytes are 240: with 5 bytes of " — " and 12 digits, 79 letters (237 bytes) fit.
      {"three-byte letters", repeated("中", 80), id12, repeated("中", 79)},
      {"three-byte letters, longest id", repeated("中", 80), id48, repeated("中", 67)},
      // Four-byte letters (U+20000): 59 of them are 236 bytes, a 60th would need 240 of the 238 left.
      {"four-byte letters", repeated("\xf0\xa0\x80\x80", 80), id12, repeated("\xf0\xa0\x80\x80", 59)},
      {"four-byte letters, longest id", repeated("\xf0\xa0\x80\x80", 80), id48, repeated("\xf0\xa0\x80\x80", 50)},
      // A space where the cut falls would end the title part: it is trimmed like any other.
      {"a space at the cut", repeated("中", 67) + " " + repeated("中", 12), id48, repeated("中", 67)},
      {"full stops at the cut", repeated("中", 66) + "..." + repeated("中", 11), id48, repeated("中", 66)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string name = export_folder_name(c.id, c.title);
    EXPECT_EQ(name, c.expected_title + " — " + c.id);
    EXPECT_LE(name.size(), MAX_FOLDER_NAME_BYTES);
  }
}

using ExportDestination = TempHome;

TEST_F(ExportDestination, IsTheTitledFolderInsideOrvantoStudioOnTheDesktop) {
  auto first = resolve_export_destination(desktop(), "0123456789ab", "Отчёт: март");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, desktop_folder() / "Отчёт  март — 0123456789ab");
  EXPECT_TRUE(fs::is_directory(desktop_folder()));  // created with its missing ancestors
  EXPECT_FALSE(fs::exists(*first));                 // the final folder itself is not created

  fs::create_directory(*first);
  auto second = resolve_export_destination(desktop(), "0123456789ab", "Отчёт: март");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);  // the same path whether or not the folder exists
}

TEST_F(ExportDestination, InvalidIdIsRefusedBeforeTheDiskIsTouched) {
  auto result = resolve_export_destination(desktop(), "0123456789aG", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), texts::INVALID_ID);
  EXPECT_FALSE(fs::exists(desktop()));

  // The identifier is tested even before the Desktop is asked for.
  auto unknown = resolve_export_destination(fail("unknown path"), "0", "x");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), texts::INVALID_ID);
}

TEST_F(ExportDestination, PassesOnTheResolverError) {
  auto result = resolve_export_destination(fail("unknown path"), "0123456789ab", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "unknown path");
}

TEST_F(ExportDestination, RefusesWhatIsInTheWayOfTheDesktopFolder) {
  struct Case {
    std::string_view why;
    std::function<void(const fs::path& desktop, const fs::path& folder)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"a link to a real folder",
       [](const fs::path& d, const fs::path& f) {
         fs::create_directories(d / "elsewhere");
         fs::create_directory_symlink(d / "elsewhere", f);
       },
       std::string(texts::DESKTOP_FOLDER_IS_LINK)},
      {"a regular file",
       [](const fs::path& d, const fs::path& f) {
         fs::create_directories(d);
         write_file(f, "x");
       },
       "File exists (os error 17)"},
      {"a dangling link",
       [](const fs::path& d, const fs::path& f) {
         fs::create_directories(d);
         fs::create_symlink(d / "nowhere", f);
       },
       "File exists (os error 17)"},
      {"a regular file as the Desktop", [](const fs::path& d, const fs::path&) { write_file(d, "x"); },
       "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(desktop());
    c.arrange(desktop(), desktop_folder());
    auto result = resolve_export_destination(desktop(), "0123456789ab", "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(ExportDestination, KeepsALinkedHomeAsGiven) {
  fs::create_directory(m_root / "real");
  fs::create_directory_symlink(m_root / "real", m_root / "home");
  auto result = resolve_export_destination(m_root / "home" / "Desktop", "0123456789ab", "x");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, m_root / "home" / "Desktop" / "Orvanto Studio" / "x — 0123456789ab");  // not canonicalised
  EXPECT_TRUE(fs::is_directory(m_root / "real" / "Desktop" / "Orvanto Studio"));
}

TEST_F(ExportDestination, ReportsAFailedCreationWithTheSystemErrorText) {
  fs::create_directories(desktop());
  DeniedFolder denied(desktop());
  ASSERT_TRUE(denied.active()) << "no way to refuse changes in a folder here";
  auto result = resolve_export_destination(desktop(), "0123456789ab", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), denied.error());
}

}  // namespace
}  // namespace orvanto::reports
