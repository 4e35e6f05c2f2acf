#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvanto {

// Decodes standard Base64 (RFC 4648 section 4: "+" and "/", "=" padding required) into `out`, replacing its
// contents. Strict: no whitespace, no missing padding, and the unused low bits of the last group must be zero,
// so that every byte string has exactly one accepted encoding. Fails with a description of the first fault,
// leaving `out` unspecified.
Status decode_base64(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace orvanto
