#include "export/args.h"

#include <simdjson.h>

#include <span>

#include "export/base64.h"
#include "export/byte_array.h"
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
  platform::BytesEncoding encoding;
  std::vector<std::uint8_t>* bytes = nullptr;  // where `bytes` goes; null when the command has none
  size_t bytes_bound = 0;                      // no array in the text can have more elements
  const char* text_end = nullptr;              // the end of the text being walked, before its padding
  // A plain byte array is read straight from the text (see byte_array.h) and the JSON reader never walks its
  // elements: the walk stops there and goes on with the rest of the object, from `resume_at`, as a document of
  // its own. Any other array stops the walk for a second pass over the whole text that reads arrays element by
  // element, to judge them and describe their faults.
  const char* resume_at = nullptr;
  bool read_elements = false;
  bool element_pass_needed = false;

  bool stopped() const { return resume_at != nullptr || element_pass_needed; }
};

bool is_json_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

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
  if (!walk.read_elements) {
    // The array's text starts at its token; the text before it holds at least `{"bytes":` and the padding
    // follows, as read_plain_byte_array needs.
    const char* start = value.raw_json_token().data();
    auto length = read_plain_byte_array(std::string_view(start, static_cast<size_t>(walk.text_end - start)), bytes);
    if (length) {
      slot.state = SlotState::Present;
      walk.resume_at = start + *length;
    } else {
      walk.element_pass_needed = true;
    }
    return simdjson::SUCCESS;
  }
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

error_code read_fields(od::object object, Walk& walk) {
  for (auto field_result : object) {
    od::field field;
    if (auto error = std::move(field_result).get(field)) return error;
    std::string_view key;
    if (auto error = field.unescaped_key().get(key)) return error;
    size_t index = 0;
    while (index < walk.specs.size() && walk.specs[index].key != key)
      ++index;
    error_code error = index < walk.specs.size() ? read_argument(field.value(), 2, walk, index)
                                                 : read_json_value(field.value(), 2, nullptr);
    if (error) return error;
    if (walk.stopped()) return simdjson::SUCCESS;
  }
  return simdjson::SUCCESS;
}

// Walks the whole document, so that a syntax error anywhere is found before any argument is judged. A root
// that is not an object is read (and checked) but yields no argument.
error_code walk_document(od::document& document, Walk& walk) {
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
        if ((error = read_json_value(item, 2, nullptr))) break;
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
  if (error || walk.stopped()) return error;
  // Having read the root value, the reader must stand at the end of the text.
  if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return simdjson::TRAILING_CONTENT;
  return simdjson::SUCCESS;
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// One parser per thread keeps its buffers between calls; a piece's text is about a megabyte.
od::parser& thread_parser() {
  thread_local od::parser parser;
  return parser;
}

error_code walk_text(const simdjson::padded_string& text, Walk& walk) {
  walk.text_end = text.data() + text.size();
  walk.resume_at = nullptr;
  od::document document;
  if (auto error = thread_parser().iterate(text).get(document)) return error;
  return walk_document(document, walk);
}

// The rest of the object after a plain byte array, as an object text of its own: "{" and what follows the
// array's comma, or "{" and the closing brace.
error_code rest_of_object(const Walk& walk, std::string& rest) {
  const char* p = walk.resume_at;
  auto skip_space = [&] {
    while (p < walk.text_end && is_json_space(*p))
      ++p;
  };
  skip_space();
  if (p == walk.text_end) return simdjson::INCOMPLETE_ARRAY_OR_OBJECT;
  if (*p == ',') {
    ++p;
    skip_space();
    if (p == walk.text_end || *p != '"') return simdjson::TAPE_ERROR;  // a key must follow
  } else if (*p != '}') {
    return simdjson::TAPE_ERROR;
  }
  rest = "{";
  rest.append(p, walk.text_end);
  return simdjson::SUCCESS;
}

Status decode(std::string_view command, std::string_view json, Walk& walk) {
  // simdjson reads a top-level scalar together with the white space after it and then refuses it ("null " as a
  // broken atom, "true" and 60 spaces as mistyped); that white space means nothing, so it goes first.
  json = json.substr(0, json.find_last_not_of(" \t\n\r") + 1);
  simdjson::padded_string whole(json);
  error_code error = walk_text(whole, walk);
  simdjson::padded_string part;  // holds the text that `resume_at` points into
  while (!error && walk.resume_at != nullptr) {
    std::string rest;
    error = rest_of_object(walk, rest);
    if (error) break;
    simdjson::padded_string next(rest);
    error = walk_text(next, walk);
    part = std::move(next);
  }
  if (!error && walk.element_pass_needed) {
    for (auto& slot : walk.slots)
      slot = Slot{};
    walk.read_elements = true;
    walk.element_pass_needed = false;
    error = walk_text(whole, walk);
  }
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
  return ExportTarget{.id = std::move(slots[0].text), .title = std::move(slots[1].text)};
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
  args.id = std::move(slots[0].text);
  args.file = std::move(slots[1].text);
  args.first = slots[3].flag;
  return args;
}

Result<FinishArgs> decode_finish_args(std::string_view command, std::string_view args_json) {
  std::array<Slot, std::size(FINISH_SPECS)> slots;
  Walk walk{.specs = FINISH_SPECS, .slots = slots, .encoding = platform::BytesEncoding::JsonArray};
  if (auto decoded = decode(command, args_json, walk); !decoded) return fail(std::move(decoded.error()));
  return FinishArgs{.id = std::move(slots[0].text), .cancel = slots[1].flag};
}

}  // namespace orvanto::reports
