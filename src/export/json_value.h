#pragma once

#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Reading JSON values for what they are rather than for what a command wants: checking the syntax of values that
// no command reads, and describing mistyped ones for the argument error ("invalid type: integer 1, expected a
// boolean").
namespace orvanto::reports {

// Values nested deeper than this are refused by the reader instead of being walked recursively; arguments are
// flat objects.
inline constexpr int MAX_JSON_NESTING = 128;

// A JSON number in the first form that holds it exactly: a signed or an unsigned 64-bit integer, else a double.
struct JsonNumber {
  std::optional<std::int64_t> integer;
  std::optional<std::uint64_t> natural;
  double real = 0;
};
simdjson::error_code read_json_number(simdjson::ondemand::value& value, JsonNumber& number);

// "floating point 1.5"; a whole number keeps a fraction ("floating point 100.0") to tell it from an integer.
std::string floating_point_text(double value);

// The reader's error for a misspelt true, false or null, whose type was already known from its first letter.
simdjson::error_code malformed_atom(simdjson::ondemand::value& value);

// Reads one member of an object, its value at nesting `depth`, to the value's end.
using FieldReader =
    std::function<simdjson::error_code(std::string_view key, simdjson::ondemand::value value, int depth)>;

// Reads `value` (at nesting `depth`) to its end, checking its syntax, and when `description` is given says what
// it was: "integer 1", "floating point 1.5", "string \"yes\"" (long strings shortened), "boolean true", "null",
// "sequence" or "map". When `value` is an object and `fields` is given, its members go to `fields` instead.
simdjson::error_code read_json_value(simdjson::ondemand::value value, int depth, std::string* description,
                                     const FieldReader* fields = nullptr);

}  // namespace orvanto::reports
