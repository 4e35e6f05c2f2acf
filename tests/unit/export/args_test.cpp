#include "export/args.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <simdjson.h>

namespace orvanto::reports {
namespace {

constexpr std::string_view PIECE = "write_report_piece";

std::string piece_error(std::string_view json) {
  auto args = decode_piece_args(PIECE, {.json = json});
  return args.has_value() ? "ok" : args.error();
}

TEST(PieceArgs, ReadsEveryKeyAndIgnoresOthers) {
  auto args = decode_piece_args(
      PIECE,
      {.json = R"({"extra":{"x":[1,{"y":null}]},"first":true,"bytes":[0,1,255,-0],"file":"a/b.txt","id":"\u0041b"})"});
  ASSERT_TRUE(args.has_value()) << args.error();
  EXPECT_EQ(args->id, "Ab");  // escapes are decoded
  EXPECT_EQ(args->file, "a/b.txt");
  EXPECT_EQ(args->bytes, (std::vector<std::uint8_t>{0, 1, 255, 0}));
  EXPECT_TRUE(args->first);
}

TEST(PieceArgs, ReportsTheFirstBadKeyInReadingOrder) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  const Case cases[] = {
      // A missing key, even when the keys before it are fine.
      {R"({"id":"a","file":"f","bytes":[1]})",
       "invalid args `first` for command `write_report_piece`: "
       "command write_report_piece missing required key first"},
      // Bytes out of range or not integers.
      {R"({"id":"a","file":"f","bytes":[1,256],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: invalid value: integer 256, expected u8"},
      {R"({"id":"a","file":"f","bytes":[-1],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: invalid value: integer -1, expected u8"},
      {R"({"id":"a","file":"f","bytes":[1.5],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: invalid type: floating point 1.5, expected u8"},
      {R"({"id":"a","file":"f","bytes":[1e2],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: invalid type: floating point 100.0, expected u8"},
      {R"({"id":"a","file":"f","bytes":["1"],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: invalid type: string \"1\", expected u8"},
      // Integers beyond 64 bits, on both sides, read as the nearest double.
      {R"({"id":"a","file":"f","bytes":[99999999999999999999],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: "
       "invalid type: floating point 1e+20, expected u8"},
      {R"({"id":"a","file":"f","bytes":[18446744073709551615],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: "
       "invalid value: integer 18446744073709551615, expected u8"},  // the largest that is still an integer
      {R"({"id":"a","file":"f","bytes":[18446744073709551616],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: "
       "invalid type: floating point 18446744073709551616.0, expected u8"},
      {R"({"id":"a","file":"f","bytes":[-9223372036854775809],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: "
       "invalid type: floating point -9223372036854775808.0, expected u8"},
      {R"({"id":"a","file":"f","bytes":[],"first":18446744073709551616})",
       "invalid args `first` for command `write_report_piece`: "
       "invalid type: floating point 18446744073709551616.0, expected a boolean"},
      // The first bad element counts; later ones are only read.
      {R"({"id":"a","file":"f","bytes":[true,300,[1]],"first":true})",
       "invalid args `bytes` for command `write_report_piece`: invalid type: boolean true, expected u8"},
      {R"({"id":"a","file":"f","bytes":"AAE=","first":true})",
       "invalid args `bytes` for command `write_report_piece`: invalid type: string \"AAE=\", expected a sequence"},
      // Booleans and strings.
      {R"({"id":"a","file":"f","bytes":[],"first":1})",
       "invalid args `first` for command `write_report_piece`: invalid type: integer 1, expected a boolean"},
      {R"({"id":"a","file":"f","bytes":[],"first":"yes"})",
       "invalid args `first` for command `write_report_piece`: invalid type: string \"yes\", expected a boolean"},
      {R"({"id":null,"file":"f","bytes":[],"first":true})",
       "invalid args `id` for command `write_report_piece`: invalid type: null, expected a string"},
      {R"({"id":"a","file":{"a":1},"bytes":[],"first":true})",
       "invalid args `file` for command `write_report_piece`: invalid type: map, expected a string"},
      // Reading order decides, not the order in the text.
      {R"({"first":1,"bytes":[300],"file":"f","id":"a"})",
       "invalid args `bytes` for command `write_report_piece`: invalid value: integer 300, expected u8"},
      {R"({"first":1,"bytes":[300],"file":"f"})",
       "invalid args `id` for command `write_report_piece`: command write_report_piece missing required key id"},
      // A repeated key: the last one counts.
      {R"({"id":"a","file":"f","bytes":[300],"bytes":[],"first":true,"first":"no"})",
       "invalid args `first` for command `write_report_piece`: invalid type: string \"no\", expected a boolean"},
      // A top-level value other than an object has no keys.
      {"[1,2]",
       "invalid args `id` for command `write_report_piece`: command write_report_piece missing required key id"},
      {"\"text\"",
       "invalid args `id` for command `write_report_piece`: command write_report_piece missing required key id"},
      {"null",
       "invalid args `id` for command `write_report_piece`: command write_report_piece missing required key id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(piece_error(c.json), c.error);
  }
}

// Text that is no valid JSON is refused for the first key, with the JSON reader's text for the kind of fault it is
// (the kind is what the program decides; the reader's wording differs between its versions).
TEST(PieceArgs, InvalidJsonNamesTheFirstKey) {
  using simdjson::EMPTY;
  using simdjson::N_ATOM_ERROR;
  using simdjson::NUMBER_ERROR;
  using simdjson::T_ATOM_ERROR;
  using simdjson::TAPE_ERROR;
  using simdjson::TRAILING_CONTENT;
  using simdjson::UTF8_ERROR;
  struct Case {
    std::string_view json;
    simdjson::error_code fault;
  };
  const Case cases[] = {
      {"", EMPTY},                                                                    // no text
      {" \n", EMPTY},                                                                 // white space only
      {R"({"id":"a")", TAPE_ERROR},                                                   // unterminated object
      {R"({"id":"a","file":"f","bytes":[1 2],"first":true})", TAPE_ERROR},            // missing comma
      {R"({"id":"a","file":"f","bytes":[1,],"first":true})", TAPE_ERROR},             // trailing comma
      {R"({"id":"a","file":"f","bytes":[01],"first":true})", NUMBER_ERROR},           // leading zero
      {R"({"id":"a","file":"f","bytes":[],"first":tru})", T_ATOM_ERROR},              // misspelt atom
      {R"({"id":"a","file":"f","bytes":[],"first":true,"x":nul})", N_ATOM_ERROR},     // even in an ignored key
      {R"({"id":"a","file":"f","bytes":[300],"first":true,"x":[1 2]})", TAPE_ERROR},  // even after a type error
      {R"({"id":"a","file":"f","bytes":[],"first":true} {})", TAPE_ERROR},            // a second document
      {R"({"id":"a","file":"f","bytes":[1,2],"first":true} x)", TAPE_ERROR},          // trailing content
      {"{\"id\":\"a\xff\",\"file\":\"f\",\"bytes\":[],\"first\":true}", UTF8_ERROR},  // not UTF-8
      {"[1,2", TAPE_ERROR},                                                           // not an object and not complete
      // The reader sees the text in brackets; brackets in the text must not make it valid.
      {"1, 2", TRAILING_CONTENT},
      {"1]", TRAILING_CONTENT},
      {"]", EMPTY},
      {"] [", EMPTY},
      {"[1]]", TRAILING_CONTENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(piece_error(c.json),
              "invalid args `id` for command `write_report_piece`: " + std::string(simdjson::error_message(c.fault)));
  }
}

TEST(PieceArgs, RefusesATextAboveTheLimitBeforeReadingIt) {
  // The longest valid piece in its longest form, padded with white space to the limit: read.
  std::string array = "[";
  for (size_t i = 0; i < MAX_PIECE_SIZE; ++i)
    array += i == 0 ? "255" : ",255";
  std::string json = R"({"id":"a","file":"f","first":true,"bytes":)" + array + "]}";
  ASSERT_LE(json.size(), MAX_ARGS_TEXT);
  json.insert(1, MAX_ARGS_TEXT - json.size(), ' ');
  auto args = decode_piece_args(PIECE, {.json = json});
  ASSERT_TRUE(args.has_value()) << args.error();
  EXPECT_EQ(args->bytes.size(), MAX_PIECE_SIZE);

  // One byte more, and a text of many megabytes: refused with the same error as text that is no JSON.
  for (size_t size : {MAX_ARGS_TEXT + 1, size_t{64} << 20}) {
    SCOPED_TRACE(size);
    std::string longer = json;
    longer.insert(1, size - json.size(), ' ');
    EXPECT_EQ(piece_error(longer), "invalid args `id` for command `write_report_piece`: the argument text of " +
                                       std::to_string(size) + " bytes is longer than the limit of 1114112 bytes");
  }
  auto title =
      decode_export_target("begin_report_export", R"({"id":"a","title":")" + std::string(MAX_ARGS_TEXT, 'x') + "\"}");
  ASSERT_FALSE(title.has_value());
  EXPECT_EQ(title.error(), "invalid args `id` for command `begin_report_export`: the argument text of " +
                               std::to_string(MAX_ARGS_TEXT + 21) + " bytes is longer than the limit of 1114112 bytes");
}

// Bytes that the allocator has handed out and not got back.
size_t allocated_bytes() {
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(PieceArgs, KeepsNoLargeBuffersOnceTextsAreShortAgain) {
  std::string json = R"({"id":"a","file":"f","first":true,"bytes":[0)";
  while (json.size() + 4 <= MAX_ARGS_TEXT)
    json += ",7";
  json += "]}";
  const std::string_view short_text = R"({"id":"a","file":"f","first":true,"bytes":[1]})";
  ASSERT_EQ(piece_error(short_text), "ok");
  size_t before = allocated_bytes();
  ASSERT_EQ(piece_error(json), "ok");
  ASSERT_EQ(piece_error(short_text), "ok");
  // The reader's buffers for a text of this length take about 6 MiB; after the next shorter text, what stays is
  // for a piece's Base64 form.
  EXPECT_LT(allocated_bytes(), before + (4u << 20));
}

TEST(PieceArgs, TopLevelScalarFollowedByWhiteSpaceHasNoKeys) {
  const std::string cases[] = {
      "null ",                          // refused as a broken atom
      "true" + std::string(60, ' '),    // refused as mistyped
      "1.5" + std::string(2000, '\n'),  // refused as a broken number
  };
  for (const auto& json : cases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(piece_error(json),
              "invalid args `id` for command `write_report_piece`: command write_report_piece missing required key id");
  }
}

TEST(PieceArgs, FindsEveryKeyWhereverTheArrayStands) {
  struct Case {
    std::string_view json;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {R"({"id":"a","file":"f","bytes":[1,2],"first":true})", {1, 2}},              // keys before and after
      {R"({"bytes":[1,2],"first":true,"id":"a","file":"f"})", {1, 2}},              // the array first
      {R"({"id":"a","file":"f","first":true,"bytes":[1,2]})", {1, 2}},              // the array last
      {R"({ "id":"a","file":"f","bytes":[3] , "first":true } )", {3}},              // white space around it
      {R"({"bytes":[1],"id":"a","bytes":[2,3],"file":"f","first":true})", {2, 3}},  // repeated: the last counts
      {R"({"bytes":[1],"id":"a","bytes":[ 4 ],"file":"f","first":true})", {4}},     // white space inside it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto args = decode_piece_args(PIECE, {.json = c.json});
    ASSERT_TRUE(args.has_value()) << args.error();
    EXPECT_EQ(args->id, "a");
    EXPECT_EQ(args->file, "f");
    EXPECT_TRUE(args->first);
    EXPECT_EQ(args->bytes, c.bytes);
  }
  EXPECT_EQ(piece_error(R"({"id":"a","file":"f","bytes":[1,2],"first":1})"),
            "invalid args `first` for command `write_report_piece`: invalid type: integer 1, expected a boolean");
}

TEST(PieceArgs, RefusesDeepNestingWithoutRecursingIntoIt) {
  std::string deep = R"({"id":"a","file":"f","bytes":[],"first":true,"x":)" + std::string(100000, '[') +
                     std::string(100000, ']') + "}";
  EXPECT_TRUE(piece_error(deep).starts_with("invalid args `id` for command `write_report_piece`: "));
}

TEST(PieceArgs, BinaryBytesTakeThePlaceOfTheTextsBytes) {
  const std::vector<std::uint8_t> sent = {0, 7, 255};
  // A malformed text is refused with the program's own words first; the JSON reader's words that follow differ
  // between its versions, so only the program's part is compared.
  constexpr std::string_view malformed = "invalid args `id` for command `write_report_piece`: ";
  struct Case {
    std::string_view why;
    std::string_view json;
    std::string_view outcome;
  };
  const Case cases[] = {
      {"no `bytes` in the text", R"({"id":"a","file":"f","first":true})", "ok"},
      {"a `bytes` of any type in the text does not count", R"({"id":"a","file":"f","bytes":[300],"first":true})", "ok"},
      {"but it must be JSON", R"({"id":"a","file":"f","bytes":[1 2],"first":true})", malformed},
      {"the other keys are read as ever", R"({"file":"f","first":true})",
       "invalid args `id` for command `write_report_piece`: command write_report_piece missing required key id"},
      {"in reading order", R"({"id":"a","file":"f","first":1})",
       "invalid args `first` for command `write_report_piece`: invalid type: integer 1, expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::uint8_t> bytes = sent;
    auto args = decode_piece_args(PIECE, {.json = c.json, .bytes = &bytes});
    std::string outcome = args.has_value() ? "ok" : args.error();
    if (c.outcome == malformed) {
      EXPECT_TRUE(outcome.starts_with(malformed) && outcome.size() > malformed.size()) << outcome;
    } else {
      EXPECT_EQ(outcome, c.outcome);
    }
    if (args.has_value()) {
      EXPECT_EQ(args->bytes, sent);
    }
  }
}

TEST(OtherArgs, ReadIdTitleAndCancel) {
  auto target = decode_export_target("open_report_export", R"({"title":"Отчёт","id":"0123456789ab"})");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->id, "0123456789ab");
  EXPECT_EQ(target->title, "Отчёт");
  auto missing = decode_export_target("begin_report_export", R"({"id":"0123456789ab"})");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "invalid args `title` for command `begin_report_export`: "
            "command begin_report_export missing required key title");

  auto finish = decode_finish_args("finish_report_export", R"({"id":"x","cancel":true})");
  ASSERT_TRUE(finish.has_value());
  EXPECT_TRUE(finish->cancel);
  auto wrong = decode_finish_args("finish_report_export", R"({"id":"x","cancel":[true]})");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(),
            "invalid args `cancel` for command `finish_report_export`: invalid type: sequence, expected a boolean");
}

TEST(OtherArgs, QuotesOnlyTheStartOfALongString) {
  std::string long_title(1000, 'x');
  auto result = decode_finish_args("finish_report_export", R"({"id":"a","cancel":")" + long_title + "\"}");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "invalid args `cancel` for command `finish_report_export`: invalid type: string \"" +
                                std::string(64, 'x') + "...\", expected a boolean");
}

}  // namespace
}  // namespace orvanto::reports
