#include "export/args.h"

#include <simdjson.h>

#include <array>
#include <cstring>
#include <span>
#include <string>

#include "export/json_value.h"

namespace orvanto::reports {

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

enum class ArgKind { String, Boolean, Bytes };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

enum class SlotState { Missing, Present, Invalid };

// What the walk found for one key.
struct Slot {
  SlotState state = SlotState::Missing;
  std::string text;    // a string argument
  bool flag = false;   // a boolean argument
  std::string reason;  // why the argument is invalid
};

// The walk over one argument object.
struct Walk {
  std::span<const ArgSpec> specs;
  std::span<Slot> slots;
  std::vector<std::uint8_t>* bytes = nullptr;  // where `bytes` goes; null when the command has none
  bool bytes_attached = false;                 // `bytes` came as binary, so the text's `bytes` members do not count
  size_t bytes_bound = 0;                      // no array in the text can have more elements
};

error_code reject_type(od::value value, int depth, std::string_view expected, Slot& slot) {
  std::string description;
  if (auto error = read_json_value(value, depth, &description)) return error;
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
    if (auto error = read_json_value(element, depth, &description)) return error;
    reason = "invalid type: " + description + ", expected u8";
    return simdjson::SUCCESS;
  }
  JsonNumber number;
  if (auto error = read_json_number(element, number)) return error;
  if (number.integer && *number.integer >= 0 && *number.integer <= 255) {  // "-0"
    byte = static_cast<std::uint8_t>(*number.integer);
  } else if (number.integer) {
    reason = "invalid value: integer " + std::to_string(*number.integer) + ", expected u8";
  } else {
    reason = "invalid type: " + floating_point_text(number.real) + ", expected u8";
  }
  return simdjson::SUCCESS;
}

// Fills `bytes` from an array; after the first bad element the rest is only checked for syntax.
error_code read_byte_array(od::value value, int depth, Walk& walk, Slot& slot) {
  std::vector<std::uint8_t>& bytes = *walk.bytes;
  od::array array;
  if (auto error = value.get_array().get(array)) return error;
  bytes.clear();
  bytes.reserve(walk.bytes_bound);
  for (auto element : array) {
    od::value item;
    if (auto error = std::move(element).get(item)) return error;
    if (slot.state == SlotState::Invalid) {
      if (auto error = read_json_value(item, depth + 1, nullptr)) return error;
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

error_code read_argument(od::value value, int depth, Walk& walk, size_t index) {
  if (walk.specs[index].kind == ArgKind::Bytes && walk.bytes_attached) return read_json_value(value, depth, nullptr);
  Slot& slot = walk.slots[index];
  slot = Slot{};  // a repeated key: the last occurrence counts
  od::json_type type;
  if (auto error = value.type().get(type)) return error;
  switch (walk.specs[index].kind) {
    case ArgKind::String:
      if (type != od::json_type::string) return reject_type(value, depth, "a string", slot);
      {
        std::string_view text;
        if (auto error = value.get_string().get(text)) return error;
        slot.text = text;
      }
      slot.state = SlotState::Present;
      return simdjson::SUCCESS;
    case ArgKind::Boolean:
      if (type != od::json_type::boolean) return reject_type(value, depth, "a boolean", slot);
      if (value.get_bool().get(slot.flag) != simdjson::SUCCESS) return malformed_atom(value);
      slot.state = SlotState::Present;
      return simdjson::SUCCESS;
    case ArgKind::Bytes:
      if (type == od::json_type::array) return read_byte_array(value, depth, walk, slot);
      return reject_type(value, depth, "a sequence", slot);
  }
  return simdjson::SUCCESS;
}

// One member of the argument object: an argument when a command reads its key (a repeated key is read again,
// and the last occurrence counts), otherwise only checked.
error_code read_field(std::string_view key, od::value value, int depth, Walk& walk) {
  for (size_t index = 0; index < walk.specs.size(); ++index) {
    if (walk.specs[index].key == key) return read_argument(value, depth, walk, index);
  }
  return read_json_value(value, depth, nullptr);
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// One parser per thread keeps its buffers between calls, as each piece's text is about a third of a megabyte. A
// longer text grows them for as long as texts that long come one after another; the next shorter text shrinks
// them back to this size, so that forged requests cannot leave megabytes behind, nor pay for a new allocation
// each.
constexpr size_t KEPT_PARSER_CAPACITY = 512 * 1024;

od::parser& thread_parser() {
  thread_local od::parser parser;
  return parser;
}

// Reads the whole text in one pass, so that a syntax error anywhere is found before any argument is judged. The
// text stands in brackets: the reader then sees one array whatever the root is, every root is read alike, and a
// root that is not an object is read (and checked) but yields no argument.
error_code walk_text(std::string_view json, Walk& walk) {
  simdjson::padded_string text(json.size() + 2);
  text.data()[0] = '[';
  std::memcpy(text.data() + 1, json.data(), json.size());
  text.data()[json.size() + 1] = ']';
  od::parser& parser = thread_parser();
  if (text.size() <= KEPT_PARSER_CAPACITY && parser.capacity() > KEPT_PARSER_CAPACITY) {
    if (parser.allocate(KEPT_PARSER_CAPACITY) != simdjson::SUCCESS) parser = od::parser();
  }
  FieldReader fields = [&walk](std::string_view key, od::value value, int depth) {
    return read_field(key, value, depth, walk);
  };
  od::document document;
  od::array root;
  size_t values = 0;
  error_code error = parser.iterate(text).get(document);
  if (!error) error = document.get_array().get(root);
  if (!error) {
    for (auto element : root) {
      od::value value;
      if ((error = std::move(element).get(value))) break;
      if (++values > 1) {
        error = simdjson::TRAILING_CONTENT;  // "1, 2": a second value after the first
        break;
      }
      if ((error = read_json_value(value, 1, nullptr, &fields))) break;
    }
  }
  if (!error && values == 0) error = simdjson::EMPTY;
  // Having read the array, the reader must stand at the end of the text.
  if (!error && document.current_location().error() != simdjson::OUT_OF_BOUNDS) error = simdjson::TRAILING_CONTENT;
  return error;
}

Status decode(std::string_view command, std::string_view json, Walk& walk) {
  std::string_view first_key = walk.specs.front().key;
  if (json.size() > MAX_ARGS_TEXT) {
    return fail(argument_error(command, first_key,
                               "the argument text of " + std::to_string(json.size()) +
                                   " bytes is longer than the limit of " + std::to_string(MAX_ARGS_TEXT) + " bytes"));
  }
  if (auto error = walk_text(json, walk))
    return fail(argument_error(command, first_key, simdjson::error_message(error)));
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
  Walk walk{.specs = TARGET_SPECS, .slots = slots};
  TRY(decode(command, args_json, walk));
  return ExportTarget{.id = std::move(slots[0].text), .title = std::move(slots[1].text)};
}

Result<PieceArgs> decode_piece_args(std::string_view command, const platform::CallArguments& call_args) {
  std::array<Slot, std::size(PIECE_SPECS)> slots;
  PieceArgs args;
  // Every array element takes at least two characters of the text ("0,"), which bounds the reservation by the
  // size of the input rather than by anything the input claims.
  Walk walk{.specs = PIECE_SPECS,
            .slots = slots,
            .bytes = &args.bytes,
            .bytes_attached = call_args.bytes != nullptr,
            .bytes_bound = call_args.bytes != nullptr ? 0 : call_args.json.size() / 2 + 1};
  if (call_args.bytes != nullptr) slots[2].state = SlotState::Present;
  TRY(decode(command, call_args.json, walk));
  if (call_args.bytes != nullptr) args.bytes = std::move(*call_args.bytes);
  args.id = std::move(slots[0].text);
  args.file = std::move(slots[1].text);
  args.first = slots[3].flag;
  return args;
}

Result<FinishArgs> decode_finish_args(std::string_view command, std::string_view args_json) {
  std::array<Slot, std::size(FINISH_SPECS)> slots;
  Walk walk{.specs = FINISH_SPECS, .slots = slots};
  TRY(decode(command, args_json, walk));
  return FinishArgs{.id = std::move(slots[0].text), .cancel = slots[1].flag};
}

}  // namespace orvanto::reports
