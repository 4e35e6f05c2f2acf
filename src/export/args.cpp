#include "export/args.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <optional>
#include <span>

#include "base/json_text.h"
#include "export/base64.h"

namespace orvanto::reports {

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// Arguments are flat objects; deeper nesting is refused by the reader instead of being walked recursively.
constexpr int MAX_NESTING = 128;
// Longest part of a mistyped string that a reason quotes.
constexpr size_t MAX_QUOTED_BYTES = 64;

enum class ArgKind { String, Boolean, Bytes };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

enum class SlotState { Missing, Present, Invalid };

// What the walk found for one key.
struct Slot {
  SlotState state = SlotState::Missing;
  std::string_view text;  // a string argument, inside the parser's buffer
  bool flag = false;      // a boolean argument
  std::string reason;     // why the argument is invalid
};

// The walk over one argument object.
struct Walk {
  std::span<const ArgSpec> specs;
  std::span<Slot> slots;
  platform::BytesEncoding encoding;
  std::vector<std::uint8_t>* bytes = nullptr;  // where `bytes` goes; null when the command has none
  size_t bytes_bound = 0;                      // no array in the text can have more elements
};

std::string quoted(std::string_view text) {
  bool shortened = text.size() > MAX_QUOTED_BYTES;
  if (shortened) {
    size_t end = MAX_QUOTED_BYTES;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
      --end;  // do not cut a UTF-8 sequence
    text = text.substr(0, end);
  }
  std::string literal = json_string_literal(text);
  if (shortened) literal.insert(literal.size() - 1, "...");
  return literal;
}

std::string floating_point_text(double value) {
  std::array<char, 32> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";  // 100.0, not the integer 100
  return "floating point " + text;
}

// get_bool and is_null answer INCORRECT_TYPE for a misspelt atom; as the value's type is already known, that is
// a syntax error of the text.
error_code malformed_atom(od::value& value) {
  std::string_view token = value.raw_json_token();
  if (token.starts_with('t')) return simdjson::T_ATOM_ERROR;
  if (token.starts_with('f')) return simdjson::F_ATOM_ERROR;
  return simdjson::N_ATOM_ERROR;
}

// Reads a number that has no exact integer form: JSON allows integers beyond 64 bits, which read as doubles.
error_code read_number(od::value& value, std::optional<std::int64_t>& integer, std::optional<std::uint64_t>& natural,
                       double& real) {
  od::number number;
  if (value.get_number().get(number) == simdjson::SUCCESS) {
    switch (number.get_number_type()) {
      case od::number_type::signed_integer:
        integer = number.get_int64();
        return simdjson::SUCCESS;
      case od::number_type::unsigned_integer:
        natural = number.get_uint64();
        return simdjson::SUCCESS;
      case od::number_type::floating_point_number:
        real = number.get_double();
        return simdjson::SUCCESS;
    }
  }
  return value.get_double().get(real);
}

// Reads `value` to its end, checking its syntax, and when `description` is given says what it was
// ("integer 1", "string \"yes\"", "sequence").
error_code consume(od::value value, int depth, std::string* description) {
  if (depth > MAX_NESTING) return simdjson::DEPTH_ERROR;
  od::json_type type;
  if (auto error = value.type().get(type)) return error;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      if (auto error = value.get_object().get(object)) return error;
      for (auto field_result : object) {
        od::field field;
        if (auto error = std::move(field_result).get(field)) return error;
        std::string_view key;
        if (auto error = field.unescaped_key().get(key)) return error;
        if (auto error = consume(field.value(), depth + 1, nullptr)) return error;
      }
      if (description != nullptr) *description = "map";
      return simdjson::SUCCESS;
    }
    case od::json_type::array: {
      od::array array;
      if (auto error = value.get_array().get(array)) return error;
      for (auto element : array) {
        od::value item;
        if (auto error = std::move(element).get(item)) return error;
        if (auto error = consume(item, depth + 1, nullptr)) return error;
      }
      if (description != nullptr) *description = "sequence";
      return simdjson::SUCCESS;
    }
    case od::json_type::string: {
      std::string_view text;
      if (auto error = value.get_string().get(text)) return error;
      if (description != nullptr) *description = "string " + quoted(text);
      return simdjson::SUCCESS;
    }
    case od::json_type::number: {
      std::optional<std::int64_t> integer;
      std::optional<std::uint64_t> natural;
      double real = 0;
      if (auto error = read_number(value, integer, natural, real)) return error;
      if (description == nullptr) return simdjson::SUCCESS;
      if (integer) {
        *description = "integer " + std::to_string(*integer);
      } else if (natural) {
        *description = "integer " + std::to_string(*natural);
      } else {
        *description = floating_point_text(real);
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::boolean: {
      bool flag = false;
      if (value.get_bool().get(flag) != simdjson::SUCCESS) return malformed_atom(value);
      if (description != nullptr) *description = flag ? "boolean true" : "boolean false";
      return simdjson::SUCCESS;
    }
    case od::json_type::null: {
      bool null = false;
      if (value.is_null().get(null) != simdjson::SUCCESS || !null) return malformed_atom(value);
      if (description != nullptr) *description = "null";
      return simdjson::SUCCESS;
    }
  }
  return simdjson::TAPE_ERROR;
}

error_code reject_type(od::value value, int depth, std::string_view expected, Slot& slot) {
  std::string description;
  if (auto error = consume(value, depth, &description)) return error;
  slot.state = SlotState::Invalid;
  slot.reason = "invalid type: " + description + ", expected " + std::string(expected);
  return simdjson::SUCCESS;
}

// One array element as a byte. A reason is set for a valid JSON value that is not an integer from 0 to 255.
error_code read_byte(od::value element, int depth, std::uint8_t& byte, std::string& reason) {
  std::uint64_t fast = 0;
  if (element.get_uint64().get(fast) == simdjson::SUCCESS) {  // the common case: a plain small integer
    if (fast <= 255) {
      byte = static_cast<std::uint8_t>(fast);
    } else {
      reason = "invalid value: integer " + std::to_string(fast) + ", expected u8";
    }
    return simdjson::SUCCESS;
  }
  od::json_type type;
  if (auto error = element.type().get(type)) return error;
  if (type != od::json_type::number) {
    std::string description;
    if (auto error = consume(element, depth, &description)) return error;
    reason = "invalid type: " + description + ", expected u8";
    return simdjson::SUCCESS;
  }
  std::optional<std::int64_t> integer;
  std::optional<std::uint64_t> natural;
  double real = 0;
  if (auto error = read_number(element, integer, natural, real)) return error;
  if (integer && *integer >= 0 && *integer <= 255) {  // "-0"
    byte = static_cast<std::uint8_t>(*integer);
  } else if (integer) {
    reason = "invalid value: integer " + std::to_string(*integer) + ", expected u8";
  } else {
    reason = "invalid type: " + floating_point_text(real) + ", expected u8";
  }
  return simdjson::SUCCESS;
}

// Fills `bytes` from an array; after the first bad element the rest is only checked for syntax.
error_code read_byte_array(od::value value, int depth, const Walk& walk, Slot& slot) {
  od::array array;
  if (auto error = value.get_array().get(array)) return error;
  std::vector<std::uint8_t>& bytes = *walk.bytes;
  bytes.clear();
  bytes.reserve(walk.bytes_bound);
  for (auto element : array) {
    od::value item;
    if (auto error = std::move(element).get(item)) return error;
    if (slot.state == SlotState::Invalid) {
      if (auto error = consume(item, depth + 1, nullptr)) return error;
      continue;
    }
    std::uint8_t byte = 0;
    if (auto error = read_byte(item, depth + 1, byte, slot.reason)) return error;
    if (slot.reason.empty()) {
      bytes.push_back(byte);
    } else {
      slot.state = SlotState::Invalid;
    }
  }
  if (slot.state != SlotState::Invalid) slot.state = SlotState::Present;
  return simdjson::SUCCESS;
}

error_code read_argument(od::value value, int depth, const Walk& walk, size_t index) {
  Slot& slot = walk.slots[index];
  slot = Slot{};  // a repeated key: the last occurrence counts
  od::json_type type;
  if (auto error = value.type().get(type)) return error;
  switch (walk.specs[index].kind) {
    case ArgKind::String:
      if (type != od::json_type::string) return reject_type(value, depth, "a string", slot);
      if (auto error = value.get_string().get(slot.text)) return error;
      slot.state = SlotState::Present;
      return simdjson::SUCCESS;
    case ArgKind::Boolean:
      if (type != od::json_type::boolean) return reject_type(value, depth, "a boolean", slot);
      if (value.get_bool().get(slot.flag) != simdjson::SUCCESS) return malformed_atom(value);
      slot.state = SlotState::Present;
      return simdjson::SUCCESS;
    case ArgKind::Bytes:
      if (type == od::json_type::array) return read_byte_array(value, depth, walk, slot);
      if (type == od::json_type::string && walk.encoding == platform::BytesEncoding::Base64) {
        std::string_view text;
        if (auto error = value.get_string().get(text)) return error;
        if (auto decoded = decode_base64(text, *walk.bytes); !decoded) {
          slot.state = SlotState::Invalid;
          slot.reason = std::move(decoded.error());
          return simdjson::SUCCESS;
        }
        slot.state = SlotState::Present;
        return simdjson::SUCCESS;
      }
      return reject_type(value, depth, "a sequence", slot);
  }
  return simdjson::SUCCESS;
}

error_code read_fields(od::object object, const Walk& walk) {
  for (auto field_result : object) {
    od::field field;
    if (auto error = std::move(field_result).get(field)) return error;
    std::string_view key;
    if (auto error = field.unescaped_key().get(key)) return error;
    size_t index = 0;
    while (index < walk.specs.size() && walk.specs[index].key != key)
      ++index;
    error_code error =
        index < walk.specs.size() ? read_argument(field.value(), 2, walk, index) : consume(field.value(), 2, nullptr);
    if (error) return error;
  }
  return simdjson::SUCCESS;
}

// Walks the whole document, so that a syntax error anywhere is found before any argument is judged. A root
// that is not an object is read (and checked) but yields no argument.
error_code walk_document(od::document& document, const Walk& walk) {
  od::json_type type;
  if (auto error = document.type().get(type)) return error;
  error_code error = simdjson::SUCCESS;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      error = document.get_object().get(object);
      if (!error) error = read_fields(object, walk);
      break;
    }
    case od::json_type::array: {
      od::array array;
      error = document.get_array().get(array);
      if (error) break;
      for (auto element : array) {
        od::value item;
        if ((error = std::move(element).get(item))) break;
        if ((error = consume(item, 2, nullptr))) break;
      }
      break;
    }
    case od::json_type::string:
      error = document.get_string().error();
      break;
    case od::json_type::number:
      if (document.get_number().error() != simdjson::SUCCESS) error = document.get_double().error();
      break;
    case od::json_type::boolean:
      error = document.get_bool().error();
      break;
    case od::json_type::null: {
      bool null = false;
      if (document.is_null().get(null) != simdjson::SUCCESS || !null) error = simdjson::N_ATOM_ERROR;
      break;
    }
  }
  if (error) return error;
  // Having read the root value, the reader must stand at the end of the text.
  if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return simdjson::TRAILING_CONTENT;
  return simdjson::SUCCESS;
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

Status decode(std::string_view command, std::string_view json, const Walk& walk) {
  // One parser per thread keeps its buffers between calls; a piece's text is about a megabyte.
  thread_local od::parser parser;
  simdjson::padded_string padded(json);
  od::document document;
  error_code error = parser.iterate(padded).get(document);
  if (!error) error = walk_document(document, walk);
  if (error) return fail(argument_error(command, walk.specs.front().key, simdjson::error_message(error)));
  for (size_t i = 0; i < walk.specs.size(); ++i) {
    std::string_view key = walk.specs[i].key;
    if (walk.slots[i].state == SlotState::Missing) {
      std::string reason = "command ";
      reason.append(command).append(" missing required key ").append(key);
      return fail(argument_error(command, key, reason));
    }
    if (walk.slots[i].state == SlotState::Invalid) return fail(argument_error(command, key, walk.slots[i].reason));
  }
  return {};
}

constexpr ArgSpec TARGET_SPECS[] = {{"id", ArgKind::String}, {"title", ArgKind::String}};
constexpr ArgSpec PIECE_SPECS[] = {
    {"id", ArgKind::String}, {"file", ArgKind::String}, {"bytes", ArgKind::Bytes}, {"first", ArgKind::Boolean}};
constexpr ArgSpec FINISH_SPECS[] = {{"id", ArgKind::String}, {"cancel", ArgKind::Boolean}};

}  // namespace

Result<ExportTarget> decode_export_target(std::string_view command, std::string_view args_json) {
  std::array<Slot, std::size(TARGET_SPECS)> slots;
  Walk walk{.specs = TARGET_SPECS, .slots = slots, .encoding = platform::BytesEncoding::JsonArray};
  if (auto decoded = decode(command, args_json, walk); !decoded) return fail(std::move(decoded.error()));
  return ExportTarget{.id = std::string(slots[0].text), .title = std::string(slots[1].text)};
}

Result<PieceArgs> decode_piece_args(std::string_view command, std::string_view args_json,
                                    platform::BytesEncoding encoding) {
  std::array<Slot, std::size(PIECE_SPECS)> slots;
  PieceArgs args;
  // Every array element takes at least two characters of the text ("0,"), which bounds the reservation by the
  // size of the input rather than by anything the input claims.
  Walk walk{.specs = PIECE_SPECS,
            .slots = slots,
            .encoding = encoding,
            .bytes = &args.bytes,
            .bytes_bound = args_json.size() / 2 + 1};
  if (auto decoded = decode(command, args_json, walk); !decoded) return fail(std::move(decoded.error()));
  args.id = slots[0].text;
  args.file = slots[1].text;
  args.first = slots[3].flag;
  return args;
}

Result<FinishArgs> decode_finish_args(std::string_view command, std::string_view args_json) {
  std::array<Slot, std::size(FINISH_SPECS)> slots;
  Walk walk{.specs = FINISH_SPECS, .slots = slots, .encoding = platform::BytesEncoding::JsonArray};
  if (auto decoded = decode(command, args_json, walk); !decoded) return fail(std::move(decoded.error()));
  return FinishArgs{.id = std::string(slots[0].text), .cancel = slots[1].flag};
}

}  // namespace orvanto::reports
