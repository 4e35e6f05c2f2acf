#pragma once

#include <string>
#include <string_view>

namespace orvanto {

// Returns `text` as a JSON string literal: in double quotes, with the quotation mark, the backslash and the
// control characters U+0000 to U+001F escaped and nothing else.
std::string json_string_literal(std::string_view text);

}  // namespace orvanto
