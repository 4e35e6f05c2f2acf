#include "shell/device_identity.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/temp_home.h"

namespace orvanto::shell {
namespace {

using namespace std::string_literals;

std::string settings_with_id(std::string_view raw_json_string) {
  return R"({"cloud":{"deviceId":")" + std::string(raw_json_string) + R"("}})";
}

struct ParseCase {
  std::string text;
  std::optional<std::string> id;
};

TEST(ParseDeviceId, AcceptsEightToEightyAllowedCharactersAfterDecoding) {
  const std::string id80(80, 'a');
  const ParseCase cases[] = {
      {.text = settings_with_id("abcdefgh"), .id = "abcdefgh"},               // shortest allowed
      {.text = settings_with_id("abcdefg"), .id = std::nullopt},              // one short
      {.text = settings_with_id(id80), .id = id80},                           // longest allowed
      {.text = settings_with_id(id80 + "a"), .id = std::nullopt},             // one too long
      {.text = settings_with_id("AZaz09-_"), .id = "AZaz09-_"},               // every kind of allowed character
      {.text = settings_with_id("abcd.efgh"), .id = std::nullopt},            // dot
      {.text = settings_with_id("abcd efgh"), .id = std::nullopt},            // space
      {.text = settings_with_id("abcd+efgh"), .id = std::nullopt},            // plus
      {.text = settings_with_id("abcdéfgh"), .id = std::nullopt},             // non-ASCII letter
      {.text = settings_with_id("абвгдежз"), .id = std::nullopt},             // 16 bytes, all non-ASCII
      {.text = settings_with_id(R"(\u0061bcdefgh)"), .id = "abcdefgh"},       // escape decoding to a letter
      {.text = settings_with_id(R"(abcdefg\u005F)"), .id = "abcdefg_"},       // escape decoding to "_"
      {.text = settings_with_id(R"(\u0061\u0062cdef)"), .id = std::nullopt},  // 7 characters once decoded
      {.text = settings_with_id(R"(abcd\/efgh)"), .id = std::nullopt},        // escape decoding to "/"
      {.text = settings_with_id(R"(abcd\u0000efgh)"), .id = std::nullopt},    // escape decoding to NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_device_id(c.text), c.id);
  }
}

TEST(ParseDeviceId, ReadsOnlyCloudDeviceIdOfATopLevelObject) {
  const ParseCase cases[] = {
      // Other members, at any level and before or after, are ignored.
      {.text = R"({"a":[1,{"b":null}],"cloud":{"x":true,"deviceId":"abcdefgh","y":{}},"z":-1.5e3})", .id = "abcdefgh"},
      {.text = R"({"cloud":{"deviceId":12345678}})", .id = std::nullopt},      // number
      {.text = R"({"cloud":{"deviceId":null}})", .id = std::nullopt},          // null
      {.text = R"({"cloud":{"deviceId":["abcdefgh"]}})", .id = std::nullopt},  // array of the right string
      {.text = R"({"cloud":"abcdefgh"})", .id = std::nullopt},                 // cloud as a string
      {.text = R"({"cloud":[{"deviceId":"abcdefgh"}]})", .id = std::nullopt},  // cloud as an array
      {.text = R"({"cloud":{}})", .id = std::nullopt},                         // no deviceId
      {.text = R"({"deviceId":"abcdefgh"})", .id = std::nullopt},              // deviceId outside cloud
      {.text = R"({"Cloud":{"deviceId":"abcdefgh"}})", .id = std::nullopt},    // keys are case-sensitive
      {.text = R"({"cloud":{"deviceid":"abcdefgh"}})", .id = std::nullopt},    // keys are case-sensitive
      {.text = R"([{"cloud":{"deviceId":"abcdefgh"}}])", .id = std::nullopt},  // top level not an object
      {.text = R"("abcdefgh")", .id = std::nullopt},                           // top level a string
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_device_id(c.text), c.id);
  }
}

TEST(ParseDeviceId, TakesExactlyOneValidDocumentWithJsonWhitespaceAround) {
  const std::string doc = settings_with_id("abcdefgh");
  const ParseCase cases[] = {
      {.text = " \t\n\r" + doc + " \t\n\r", .id = "abcdefgh"},                // every JSON whitespace, both sides
      {.text = "\r\n" + doc + "\n", .id = "abcdefgh"},                        // as editors save it
      {.text = "\xEF\xBB\xBF" + doc, .id = std::nullopt},                     // leading byte-order mark
      {.text = doc + "\xEF\xBB\xBF", .id = std::nullopt},                     // byte-order mark after the document
      {.text = "\f" + doc, .id = std::nullopt},                               // form feed is no JSON whitespace
      {.text = doc + "\v", .id = std::nullopt},                               // nor is a vertical tab
      {.text = "\xC2\xA0" + doc, .id = std::nullopt},                         // nor a no-break space
      {.text = doc + doc, .id = std::nullopt},                                // two documents
      {.text = doc + "\n{}", .id = std::nullopt},                             // a second document on its own line
      {.text = doc + " x", .id = std::nullopt},                               // trailing text
      {.text = doc + "\0"s, .id = std::nullopt},                              // trailing NUL byte
      {.text = doc.substr(0, doc.size() - 1), .id = std::nullopt},            // cut short
      {.text = R"({"cloud":{"deviceId":"abcdefgh",}})", .id = std::nullopt},  // trailing comma
      {.text = "{\"x\":\"\xff\",\"cloud\":{\"deviceId\":\"abcdefgh\"}}", .id = std::nullopt},   // bad UTF-8 elsewhere
      {.text = "{\"x\":\"a\x01\",\"cloud\":{\"deviceId\":\"abcdefgh\"}}", .id = std::nullopt},  // raw control
      {.text = R"({"x":tru,"cloud":{"deviceId":"abcdefgh"}})", .id = std::nullopt},             // bad literal elsewhere
      {.text = "", .id = std::nullopt},                                                         // empty file
      {.text = " \n", .id = std::nullopt},                                                      // whitespace only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_device_id(c.text), c.id);
  }
}

using ReadDeviceId = test_support::TempHome;

TEST_F(ReadDeviceId, ReadsTheSettingsFileUnderHome) {
  EXPECT_EQ(device_settings_file(), m_root / "Orvanto-Studio" / "config.json");
  EXPECT_EQ(read_device_id(), std::nullopt);  // no file

  write_settings(settings_with_id("device_0123-ABC"));
  EXPECT_EQ(read_device_id(), "device_0123-ABC");

  write_settings(settings_with_id("short"));
  EXPECT_EQ(read_device_id(), std::nullopt);  // the file's text decides
}

TEST_F(ReadDeviceId, GivesNoneForWhatIsNoRegularFile) {
  std::filesystem::create_directories(settings_file());
  EXPECT_EQ(read_device_id(), std::nullopt);  // a directory at the path
  std::filesystem::remove(settings_file());

  // A device that never ends must not be read.
  std::filesystem::create_symlink("/dev/zero", settings_file());
  EXPECT_EQ(read_device_id(), std::nullopt);
  std::filesystem::remove(settings_file());

  // A FIFO without a writer must not block start-up on open.
  ASSERT_EQ(::mkfifo(settings_file().c_str(), 0600), 0);
  EXPECT_EQ(read_device_id(), std::nullopt);
}

TEST_F(ReadDeviceId, ReadsNoFileLargerThanTheLimit) {
  // Valid settings padded with JSON whitespace to a given size: only the size decides.
  const std::string doc = settings_with_id("abcdefgh");
  auto padded = [&](size_t size) { return doc + std::string(size - doc.size(), ' '); };
  write_settings(padded(MAX_DEVICE_SETTINGS_BYTES));
  EXPECT_EQ(read_device_id(), "abcdefgh");  // exactly the limit
  write_settings(padded(MAX_DEVICE_SETTINGS_BYTES + 1));
  EXPECT_EQ(read_device_id(), std::nullopt);  // one byte more
  write_settings(padded(64 * MAX_DEVICE_SETTINGS_BYTES));
  EXPECT_EQ(read_device_id(), std::nullopt);  // far more
}

TEST_F(ReadDeviceId, LooksUnderTheAccountHomeWhenHomeIsUnsetOrEmpty) {
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  const std::filesystem::path expected = std::filesystem::path(account->pw_dir) / "Orvanto-Studio" / "config.json";

  ::setenv("HOME", "", 1);
  EXPECT_EQ(device_settings_file(), expected);
  ::unsetenv("HOME");
  EXPECT_EQ(device_settings_file(), expected);
}

}  // namespace
}  // namespace orvanto::shell
