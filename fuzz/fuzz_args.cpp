// The argument decoding of the four export commands, on arbitrary text and on well-formed byte arrays.
//
// Input: the first byte chooses the mode. Bits 0-1 pick the command, bit 2 whether the page sent `bytes` as binary
// beside the text, bit 3 the structured mode; bits 4-7 pick the layout of a structured call. In the free mode the
// rest is the argument text (and, with binary bytes, also a Base64 text for the bridge's decoder, compared with a
// plain reading of RFC 4648). In the structured mode the rest are the bytes of one piece, sent as a JSON array (or
// as binary when the mode allows it), which must come back exactly.
//
// Every failure names the command and one of its keys. A text above the length limit fails with the limit's
// error. Beyond that the outcome is compared with simdjson's DOM reader, which parses the whole text
// independently of the on-demand walk: same success, same first bad key, same values.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "export/args.h"
#include "property.h"

namespace orvanto::fuzz {
namespace {

namespace dom = simdjson::dom;

// Whether the page sent `bytes` inside the argument text or as binary beside it.
enum class BytesForm { InText, Binary };

// The binary bytes of a free-mode call.
const std::vector<std::uint8_t> BINARY_BYTES = {1, 2, 254};

enum class ArgKind { String, Boolean, Bytes };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
};

constexpr ArgSpec TARGET_ARGS[] = {{"id", ArgKind::String}, {"title", ArgKind::String}};
constexpr ArgSpec PIECE_ARGS[] = {
    {"id", ArgKind::String}, {"file", ArgKind::String}, {"bytes", ArgKind::Bytes}, {"first", ArgKind::Boolean}};
constexpr ArgSpec FINISH_ARGS[] = {{"id", ArgKind::String}, {"cancel", ArgKind::Boolean}};

const std::array<CommandSpec, 4> COMMANDS = {{
    {"begin_report_export", TARGET_ARGS},
    {"write_report_piece", PIECE_ARGS},
    {"finish_report_export", FINISH_ARGS},
    {"open_report_export", TARGET_ARGS},
}};

// The decoded arguments of any command, or the error text.
struct Outcome {
  std::optional<std::string> error;
  std::string id;
  std::string title;
  std::string file;
  std::vector<std::uint8_t> bytes;
  bool first = false;
  bool cancel = false;
};

Outcome failed(std::string error) {
  Outcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

Outcome decode(const CommandSpec& command, std::string_view json, BytesForm form) {
  Outcome outcome;
  if (command.args.data() == TARGET_ARGS) {
    auto target = reports::decode_export_target(command.name, json);
    if (!target) return failed(std::move(target.error()));
    outcome.id = std::move(target->id);
    outcome.title = std::move(target->title);
  } else if (command.args.data() == PIECE_ARGS) {
    std::vector<std::uint8_t> binary = BINARY_BYTES;
    auto piece = reports::decode_piece_args(command.name,
                                            {.json = json, .bytes = form == BytesForm::Binary ? &binary : nullptr});
    if (!piece) return failed(std::move(piece.error()));
    outcome.id = std::move(piece->id);
    outcome.file = std::move(piece->file);
    outcome.bytes = std::move(piece->bytes);
    outcome.first = piece->first;
  } else {
    auto finish = reports::decode_finish_args(command.name, json);
    if (!finish) return failed(std::move(finish.error()));
    outcome.id = std::move(finish->id);
    outcome.cancel = finish->cancel;
  }
  return outcome;
}

// Standard Base64 as the bridge's decoder must read it: padding required, no whitespace, unused bits zero.
std::optional<std::vector<std::uint8_t>> strict_base64(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (size_t group = 0; group < text.size(); group += 4) {
    bool last = group + 4 == text.size();
    std::uint32_t value = 0;
    int padding = 0;
    for (size_t i = 0; i < 4; ++i) {
      char c = text[group + i];
      int d = digit(c);
      if (c == '=' && last && i >= 2) {
        ++padding;
        d = 0;
      } else if (d < 0 || padding > 0) {
        return std::nullopt;
      }
      value = value << 6 | static_cast<std::uint32_t>(d);
    }
    if (padding == 1 && (value & 0xff) != 0) return std::nullopt;
    if (padding == 2 && (value & 0xffff) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(value >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

size_t nesting_depth(dom::element element) {
  size_t deepest = 0;
  if (dom::array array; element.get_array().get(array) == simdjson::SUCCESS) {
    for (dom::element item : array)
      deepest = std::max(deepest, nesting_depth(item));
    return deepest + 1;
  }
  if (dom::object object; element.get_object().get(object) == simdjson::SUCCESS) {
    for (dom::key_value_pair field : object)
      deepest = std::max(deepest, nesting_depth(field.value));
    return deepest + 1;
  }
  return 0;
}

// What the DOM reader says the outcome must be.
struct Expectation {
  bool decided = true;                     // false: the two readers may differ here by design
  std::optional<std::string> failing_key;  // none: the call decodes
  bool missing = false;                    // the failing key is absent (rather than mistyped)
  Outcome values;
};

Expectation undecided() {
  Expectation expectation;
  expectation.decided = false;
  return expectation;
}

enum class Fault { Missing, Invalid };

Expectation failing(std::string_view key, Fault fault) {
  Expectation expectation;
  expectation.failing_key = std::string(key);
  expectation.missing = fault == Fault::Missing;
  return expectation;
}

// Whether `value` is a valid `bytes` argument in the text, and its bytes.
std::optional<std::vector<std::uint8_t>> bytes_of(dom::element value) {
  dom::array array;
  if (value.get_array().get(array) != simdjson::SUCCESS) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (dom::element item : array) {
    // "-0" is an integer to both readers; 1.0 and 1e0 are not.
    std::int64_t integer = 0;
    if (item.is_int64() && item.get_int64().get(integer) == simdjson::SUCCESS && integer >= 0 && integer <= 255) {
      bytes.push_back(static_cast<std::uint8_t>(integer));
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// Whether the DOM reader refused a number that the on-demand walk may read: an integer beyond 64 bits, which
// simdjson before 3.1 refuses as NUMBER_ERROR and later ones as BIGINT_ERROR, a code that the older ones lack.
template <class Error>
bool refused_a_number(Error error) {
  if constexpr (requires { Error::BIGINT_ERROR; }) {
    if (error == Error::BIGINT_ERROR) return true;
  }
  return error == Error::NUMBER_ERROR;
}

Expectation expect(const CommandSpec& command, std::string_view json, BytesForm form) {
  static dom::parser parser;
  Expectation expectation;
  dom::element root;
  // A byte-order mark is no JSON to the decoder, which refuses the text for the first key; simdjson's DOM reader
  // skips one since 3.x, so it is no oracle there.
  if (json.starts_with("\xEF\xBB\xBF")) {
    expectation.failing_key = command.args.front().key;
    return expectation;
  }
  simdjson::error_code error = parser.parse(json.data(), json.size()).get(root);
  // The on-demand walk reads integers beyond 64 bits as floating point numbers, where the DOM reader fails.
  if (refused_a_number(error)) return undecided();
  if (error != simdjson::SUCCESS) {
    expectation.failing_key = command.args.front().key;
    return expectation;
  }
  // The decoder refuses nesting beyond 128 levels, the DOM reader beyond 1024.
  if (nesting_depth(root) > 120) return undecided();
  dom::object object;
  bool is_object = root.get_object().get(object) == simdjson::SUCCESS;
  for (const ArgSpec& arg : command.args) {
    if (arg.kind == ArgKind::Bytes && form == BytesForm::Binary) {  // the text's `bytes` does not count
      expectation.values.bytes = BINARY_BYTES;
      continue;
    }
    std::optional<dom::element> value;  // the last occurrence of the key counts
    if (is_object) {
      for (dom::key_value_pair field : object) {
        if (field.key == arg.key) value = field.value;
      }
    }
    if (!value) return failing(arg.key, Fault::Missing);
    bool valid = false;
    switch (arg.kind) {
      case ArgKind::String: {
        std::string_view text;
        valid = value->get_string().get(text) == simdjson::SUCCESS;
        if (arg.key == "id") expectation.values.id = text;
        if (arg.key == "title") expectation.values.title = text;
        if (arg.key == "file") expectation.values.file = text;
        break;
      }
      case ArgKind::Boolean: {
        bool flag = false;
        valid = value->get_bool().get(flag) == simdjson::SUCCESS;
        if (arg.key == "first") expectation.values.first = flag;
        if (arg.key == "cancel") expectation.values.cancel = flag;
        break;
      }
      case ArgKind::Bytes: {
        auto bytes = bytes_of(*value);
        valid = bytes.has_value();
        if (bytes) expectation.values.bytes = std::move(*bytes);
        break;
      }
    }
    if (!valid) return failing(arg.key, Fault::Invalid);
  }
  return expectation;
}

std::string describe(const CommandSpec& command, std::string_view json, std::string_view problem) {
  return std::string(problem) + " (" + std::string(command.name) + " on " + printable(json) + ")";
}

// The key that an error text names, after checking its form.
std::string_view failing_key_of(const CommandSpec& command, std::string_view json, std::string_view error) {
  constexpr std::string_view PREFIX = "invalid args `";
  if (!error.starts_with(PREFIX))
    property_failed(describe(command, json, "error without the prefix: " + std::string(error)));
  std::string_view rest = error.substr(PREFIX.size());
  for (const ArgSpec& arg : command.args) {
    std::string middle = std::string(arg.key) + "` for command `" + std::string(command.name) + "`: ";
    if (rest.starts_with(middle)) {
      if (rest.size() == middle.size()) property_failed(describe(command, json, "error without a reason"));
      return arg.key;
    }
  }
  property_failed(describe(command, json, "error names no key of the command: " + std::string(error)));
}

void check_against_dom(const CommandSpec& command, std::string_view json, BytesForm form, const Outcome& outcome) {
  Expectation expectation = expect(command, json, form);
  if (!expectation.decided) return;
  if (!expectation.failing_key) {
    if (outcome.error) property_failed(describe(command, json, "refused a valid call: " + *outcome.error));
    const Outcome& want = expectation.values;
    bool same = outcome.id == want.id && outcome.title == want.title && outcome.file == want.file &&
                outcome.bytes == want.bytes && outcome.first == want.first && outcome.cancel == want.cancel;
    if (!same) property_failed(describe(command, json, "decoded values differ from the DOM reader's"));
    return;
  }
  if (!outcome.error) {
    property_failed(describe(command, json, "accepted a call whose `" + *expectation.failing_key + "` is bad"));
  }
  std::string_view key = failing_key_of(command, json, *outcome.error);
  if (key != *expectation.failing_key) {
    property_failed(
        describe(command, json,
                 "blamed `" + std::string(key) + "` instead of `" + *expectation.failing_key + "`: " + *outcome.error));
  }
  if (expectation.missing) {
    std::string reason = "command " + std::string(command.name) + " missing required key " + std::string(key);
    if (!outcome.error->ends_with(": " + reason))
      property_failed(describe(command, json, "wrong reason: " + *outcome.error));
  }
}

// A piece call whose `bytes` are `bytes`, laid out as `layout` says: the white space around the elements and where
// `bytes` stands among the keys. With the bytes sent as binary, the text's `bytes` is a bad array that must not
// count.
std::string piece_call(std::span<const std::uint8_t> bytes, unsigned layout, BytesForm form) {
  static constexpr std::string_view SPACES[] = {"", " ", "\n", " \t\r\n "};
  std::string_view space = SPACES[layout & 3];
  std::string value;
  if (form == BytesForm::Binary) {
    value = "[300]";
  } else {
    value = "[";
    value += space;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) value.append(space).append(",").append(space);
      value += std::to_string(bytes[i]);
    }
    value += space;
    value += "]";
  }
  std::string member = "\"bytes\":" + std::string(space) + value + std::string(space);
  if ((layout & 4) != 0) return "{" + member + ",\"id\":\"0123456789ab\",\"file\":\"a/b\",\"first\":true}";
  return "{\"id\":\"0123456789ab\",\"file\":\"a/b\",\"first\":true," + member + "}";
}

// The error for a text above the limit, which names the command's first key.
std::string too_long_error(const CommandSpec& command, size_t size) {
  return "invalid args `" + std::string(command.args.front().key) + "` for command `" + std::string(command.name) +
         "`: the argument text of " + std::to_string(size) + " bytes is longer than the limit of " +
         std::to_string(reports::MAX_ARGS_TEXT) + " bytes";
}

void check_structured_piece(std::span<const std::uint8_t> bytes, unsigned layout, BytesForm mode_form) {
  BytesForm form = mode_form == BytesForm::Binary && (layout & 8) != 0 ? BytesForm::Binary : BytesForm::InText;
  std::string json = piece_call(bytes, layout, form);
  std::vector<std::uint8_t> binary(bytes.begin(), bytes.end());
  auto piece = reports::decode_piece_args("write_report_piece",
                                          {.json = json, .bytes = form == BytesForm::Binary ? &binary : nullptr});
  if (json.size() > reports::MAX_ARGS_TEXT) {
    require(!piece && piece.error() == too_long_error(COMMANDS[1], json.size()), "a text above the limit was read");
    return;
  }
  if (!piece) property_failed("a well-formed piece was refused: " + piece.error() + " on " + printable(json));
  if (!std::ranges::equal(piece->bytes, bytes)) property_failed("the piece's bytes differ: " + printable(json));
  require(piece->id == "0123456789ab" && piece->file == "a/b" && piece->first, "other keys changed");
}

}  // namespace
}  // namespace orvanto::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace orvanto::fuzz;
  if (size == 0) return 0;
  unsigned mode = data[0];
  const CommandSpec& command = COMMANDS[mode & 3];
  BytesForm form = (mode & 4) != 0 ? BytesForm::Binary : BytesForm::InText;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  if ((mode & 8) != 0) {
    check_structured_piece(rest, mode >> 4, form);
    return 0;
  }
  std::string_view json(reinterpret_cast<const char*>(rest.data()), rest.size());
  if (form == BytesForm::Binary) {
    std::vector<std::uint8_t> decoded;
    auto status = orvanto::decode_base64(json, decoded);
    auto expected = strict_base64(json);
    require(status.has_value() == expected.has_value(), "the Base64 decoder and RFC 4648 disagree on acceptance");
    require(!expected || decoded == *expected, "the Base64 decoder read other bytes");
  }
  Outcome outcome = decode(command, json, form);
  if (json.size() > orvanto::reports::MAX_ARGS_TEXT) {
    require(outcome.error == too_long_error(command, json.size()), "a text above the limit was read");
    return 0;
  }
  if (outcome.error) failing_key_of(command, json, *outcome.error);
  check_against_dom(command, json, form, outcome);
  return 0;
}
