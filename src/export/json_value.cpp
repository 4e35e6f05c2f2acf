/*
 * Checks a simdjson on-demand value and everything nested in it, and can describe the top value in
 * words for error texts, such as "integer 5", "string \"ab\"" or "map". read_json_value walks
 * objects and arrays recursively and passes each object field to an optional FieldReader instead
 * of reading it itself. read_json_number sorts a number into one of JsonNumber's fields.
 * malformed_atom turns a bad true, false or null into that atom's own error.
 */
#include "export/json_value.h"

#include <array>
#include <charconv>

#include "base/json_text.h"
#include "base/utf8.h"

namespace orvanto::reports {

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// Longest part of a mistyped string that a description quotes.
constexpr size_t MAX_QUOTED_BYTES = 64;

// At most 64 bytes are quoted, cut at a character boundary; when cut, "..." goes before the
// literal's last character, so a 100-byte text reads as its first 64 bytes followed by ... inside
// the quotes.
std::string quoted(std::string_view text) {
  bool shortened = text.size() > MAX_QUOTED_BYTES;
  if (shortened) text = cut_utf8(text, MAX_QUOTED_BYTES);
  std::string literal = json_string_literal(text);
  if (shortened) literal.insert(literal.size() - 1, "...");
  return literal;
}

}  // namespace

// to_chars gives the shortest text that reads back as the same double, so 100.0 prints as "100"
// and gets ".0", while 1e20 stays "1e+20".
std::string floating_point_text(double value) {
  std::array<char, 32> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";  // 100.0, not the integer 100
  return "floating point " + text;
}

// Chooses the error by the token's first letter: "t" for true, "f" for false, anything else for
// null.
error_code malformed_atom(od::value& value) {
  std::string_view token = value.raw_json_token();
  if (token.starts_with('t')) return simdjson::T_ATOM_ERROR;
  if (token.starts_with('f')) return simdjson::F_ATOM_ERROR;
  return simdjson::N_ATOM_ERROR;
}

// A value that fits int64 goes to integer, a larger one that fits uint64 goes to natural, and any
// other number goes to real.
error_code read_json_number(od::value& value, JsonNumber& number) {
  od::number read;
  if (value.get_number().get(read) == simdjson::SUCCESS) {
    // Not a switch: newer readers have a further kind, an integer beyond 64 bits, which is read below.
    od::number_type type = read.get_number_type();
    if (type == od::number_type::signed_integer) {
      number.integer = read.get_int64();
      return simdjson::SUCCESS;
    }
    if (type == od::number_type::unsigned_integer) {
      number.natural = read.get_uint64();
      return simdjson::SUCCESS;
    }
    if (type == od::number_type::floating_point_number) {
      number.real = read.get_double();
      return simdjson::SUCCESS;
    }
  }
  // An integer beyond 64 bits is valid JSON. Older readers refuse it as a number, newer ones give it a kind of its
  // own; either way it reads as the nearest double, as in JSON readers without big numbers, and is described as
  // that floating-point number ("floating point 1e+20"), which no argument accepts.
  return value.get_double().get(number.real);
}

// Nesting is counted from the caller's depth, so a value deeper than MAX_JSON_NESTING fails before
// anything is read. Only this level is described. Nested values and array elements are read with
// no description and no field reader.
error_code read_json_value(od::value value, int depth, std::string* description, const FieldReader* fields) {
  if (depth > MAX_JSON_NESTING) return simdjson::DEPTH_ERROR;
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
        // With a field reader, the reader alone reads the field's value, and its first error ends
        // the walk.
        error_code error = fields != nullptr ? (*fields)(key, field.value(), depth + 1)
                                             : read_json_value(field.value(), depth + 1, nullptr);
        if (error) return error;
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
        if (auto error = read_json_value(item, depth + 1, nullptr)) return error;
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
      JsonNumber number;
      if (auto error = read_json_number(value, number)) return error;
      if (description == nullptr) return simdjson::SUCCESS;
      // A number that fits int64, negative ones included, is described from integer, and only
      // larger ones from natural.
      if (number.integer) {
        *description = "integer " + std::to_string(*number.integer);
      } else if (number.natural) {
        *description = "integer " + std::to_string(*number.natural);
      } else {
        *description = floating_point_text(number.real);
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
      // A token typed as null that is not the literal null fails as a null atom.
      if (value.is_null().get(null) != simdjson::SUCCESS || !null) return malformed_atom(value);
      if (description != nullptr) *description = "null";
      return simdjson::SUCCESS;
    }
  }
  // Reached only for a type outside the six cases above.
  return simdjson::TAPE_ERROR;
}

}  // namespace orvanto::reports
