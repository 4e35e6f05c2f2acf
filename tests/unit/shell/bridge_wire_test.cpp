/*
 * These tests cover the wire between the page script and the shell. read_bridge_request takes one
 * compact JSON object and gives back an id, an unescaped command, optional base64 bytes and the
 * arguments as raw JSON text. It refuses members out of order, unknown or repeated members, white
 * space, and anything after the closing brace. encode_bridge_reply frames an answer as the id, a
 * newline, "1" or "0", a newline, and then the payload or the error text.
 */
#include "shell/bridge_wire.h"

#include <gtest/gtest.h>

namespace orvanto::shell {
namespace {

TEST(BridgeWire, ReadsTheRequestsThatThePageScriptWrites) {
  // One expected reading per request text. bytes stays empty when the request has no bytes member,
  // and args holds the argument text exactly as written.
  struct Case {
    std::string_view why;
    std::string_view text;
    std::string_view id, command;
    std::optional<std::string_view> bytes;
    std::string_view args;
  };
  // Absent arguments read as the text "null". The escaped command is built with an explicit length
  // of 9, because a view of a literal would stop at the embedded U+0000.
  const Case cases[] = {
      {"a call with arguments", R"({"id":"1","command":"begin_report_export","args":{"id":"ab","title":"}"}})", "1",
       "begin_report_export", std::nullopt, R"({"id":"ab","title":"}"})"},
      {"bytes sent apart", R"({"id":"2","command":"write_report_piece","bytes":"AAE=","args":{"first":true}})", "2",
       "write_report_piece", "AAE=", R"({"first":true})"},
      {"arguments that are not an object", R"({"id":"3","command":"x","args":[1, "a\"b"]})", "3", "x", std::nullopt,
       R"([1, "a\"b"])"},
      {"no arguments at all (undefined in the page)", R"({"id":"4","command":"x"})", "4", "x", std::nullopt, "null"},
      {"a command name with escapes is unescaped", R"({"id":"5","command":"no\u0000such\"\\","args":{}})", "5",
       std::string_view("no\0such\"\\", 9), std::nullopt, "{}"},
      {"every escape that JSON.stringify writes", R"({"id":"6","command":"\b\f\n\r\t\/\u001f\u00e9\ud83d\ude00"})", "6",
       "\b\f\n\r\t/\x1f\u00e9\U0001F600", std::nullopt, "null"},
      {"a lone surrogate of a malformed page string becomes U+FFFD, as the engine's UTF-8 has it",
       R"({"id":"7","command":"a\ud800b\udc00","args":{}})", "7", "a\uFFFDb\uFFFD", std::nullopt, "{}"},
      {"an id of letters, digits, - and _", R"({"id":"url-in_args9","command":"x","args":{}})", "url-in_args9", "x",
       std::nullopt, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto request = read_bridge_request(c.text);
    // ASSERT rather than EXPECT, so a refused request stops the case before the next lines
    // dereference it; the parser's error text is printed.
    ASSERT_TRUE(request.has_value()) << request.error();
    EXPECT_EQ(request->id, c.id);
    EXPECT_EQ(request->command, c.command);
    EXPECT_EQ(request->bytes_base64, c.bytes);
    // Compared byte for byte. The parser must hand over the argument slice untouched, so the space
    // in "[1, ...]" survives and a "}" inside a string value does not end the object.
    EXPECT_EQ(request->args_json, c.args);
  }
}

TEST(BridgeWire, RefusesWhatThePageScriptDoesNotWrite) {
  // Each text is something the page script never writes. The id containing "\n" is refused because
  // the reply is framed by newlines and the id leads it.
  const std::string_view cases[] = {
      "",                                                                         // nothing
      R"(["1","begin_report_export","json","{}"])",                               // the former array form
      R"({"command":"x","args":{}})",                                             // no id
      R"({"id":"1","args":{}})",                                                  // no command
      R"({"args":{},"id":"1","command":"x"})",                                    // arguments before the id
      R"({"id":"1","command":"x","url":"https://studio/my-studio/","args":{}})",  // a member of its own
      R"({"id":"1","id":"2","command":"x","args":{}})",                           // a repeated member
      R"({"id":"1","command":"x","args":{}} )",                                   // text after the request
      R"({"id":"1","command":"x"} )",                                             // the same without arguments
      R"({"id":"1","command":"x","args":{}])",                                    // not closed by a brace
      R"({"id":"1","command":7,"args":{}})",                                      // a command that is not a string
      R"({"id":"1","command":"x\u00","args":{}})",                                // a broken escape
      R"({"id":"1\n","command":"x","args":{}})",                                  // an id that would break the reply
      R"({"id":"","command":"x","args":{}})",                                     // an empty id
      R"({"id": "1","command":"x","args":{}})",                                   // white space
      R"({"id":"1","command":"x)",                                                // cut short
      R"({"id":"1","command":"x\)",                                               // cut short in an escape
  };
  for (auto text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_bridge_request(text).has_value());
  }
  // Boundary on the id's length. An id of exactly MAX_REQUEST_ID characters is accepted, and one
  // character more is refused.
  EXPECT_TRUE(read_bridge_request(R"({"id":")" + std::string(MAX_REQUEST_ID, '7') + R"(","command":"x"})").has_value());
  EXPECT_FALSE(
      read_bridge_request(R"({"id":")" + std::string(MAX_REQUEST_ID + 1, '7') + R"(","command":"x"})").has_value());
}

TEST(BridgeWire, FramesTheReplyForThePageScript) {
  // "12\n1\n" followed by the payload: the id, "1" for success, then the reply's JSON as given.
  EXPECT_EQ(encode_bridge_reply("12", platform::CommandReply("{\"a\":[1,2]}")), "12\n1\n{\"a\":[1,2]}");
  EXPECT_EQ(encode_bridge_reply("12", platform::CommandReply("null")), "12\n1\nnull");
  // An error text goes as it is, line breaks and U+0000 included: the page script reads to the end.
  EXPECT_EQ(encode_bridge_reply("x-1", platform::CommandReply(fail(std::string("a\nb\0c", 5)))),
            std::string("x-1\n0\na\nb\0c", 11));
  // An empty error still yields the id, "0" and the second newline. The frame keeps its three
  // parts even when the text is empty.
  EXPECT_EQ(encode_bridge_reply("3", platform::CommandReply(fail(""))), "3\n0\n");
}

}  // namespace
}  // namespace orvanto::shell
