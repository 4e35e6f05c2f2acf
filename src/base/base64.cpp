/*
 * Decodes strict Base64 through a 256-entry table built at compile time, which maps each alphabet
 * byte to its six-bit value and every other byte, "=" included, to INVALID. All groups but the
 * last are decoded three bytes at a time with one combined validity test. The last group is
 * decoded on its own because it may carry one or two "=" pads, which shorten the output and whose
 * unused low bits must be zero.
 */
#include "base/base64.h"

#include <array>

namespace orvanto {

namespace {

constexpr std::uint8_t INVALID = 0xff;

constexpr std::array<std::uint8_t, 256> make_decoding_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(INVALID);
  constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < ALPHABET.size(); ++i)
    table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr auto DECODING = make_decoding_table();

std::string fault_at(size_t position) {
  return "invalid Base64 character at offset " + std::to_string(position);
}

}  // namespace

Status decode_base64(std::string_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  // Padding is required, so a length that is not a multiple of four is never well-formed; empty
  // text decodes to empty output.
  if (text.size() % 4 != 0) return fail("invalid Base64 length " + std::to_string(text.size()));
  if (text.empty()) return {};
  size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // Example: "TWE=" has padding 1, so out holds 4 / 4 * 3 - 1 = 2 bytes.
  out.resize(text.size() / 4 * 3 - padding);
  std::uint8_t* write = out.data();

  const auto* input = reinterpret_cast<const unsigned char*>(text.data());
  // The text is non-empty here, so there is at least one group and this cannot wrap.
  size_t full_groups = text.size() / 4 - 1;  // the last group may hold padding
  for (size_t group = 0; group < full_groups; ++group) {
    const unsigned char* in = input + group * 4;
    std::uint8_t a = DECODING[in[0]], b = DECODING[in[1]], c = DECODING[in[2]], d = DECODING[in[3]];
    // Valid values fit in six bits, INVALID does not.
    if (((a | b | c | d) & 0xc0) != 0) {
      // Only on failure is the group scanned again, to report the offset of the first bad
      // character.
      for (size_t i = 0; i < 4; ++i)
        if (DECODING[in[i]] == INVALID) return fail(fault_at(group * 4 + i));
    }
    // Packs the four six-bit values into 24 bits, first character highest.
    std::uint32_t bits = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    *write++ = static_cast<std::uint8_t>(bits >> 16);
    *write++ = static_cast<std::uint8_t>(bits >> 8);
    *write++ = static_cast<std::uint8_t>(bits);
  }

  size_t last = full_groups * 4;
  std::uint32_t bits = 0;
  // Only the characters before the pads are looked up; a stray "=" there, or in any earlier group,
  // maps to INVALID and fails.
  for (size_t i = 0; i < 4 - padding; ++i) {
    std::uint8_t value = DECODING[input[last + i]];
    if (value == INVALID) return fail(fault_at(last + i));
    bits |= std::uint32_t{value} << (18 - 6 * i);
  }
  *write++ = static_cast<std::uint8_t>(bits >> 16);
  if (padding < 2) *write++ = static_cast<std::uint8_t>(bits >> 8);
  if (padding < 1) *write = static_cast<std::uint8_t>(bits);
  // Example: "QR==" gives bits 0x411000, whose low 16 bits 0x1000 are not zero, so it fails;
  // "QQ==" gives 0x410000 and decodes to "A".
  std::uint32_t unused_bits = padding == 2 ? (bits & 0xffff) : padding == 1 ? (bits & 0xff) : 0;
  if (unused_bits != 0) return fail("invalid Base64 padding bits in the last group");
  return {};
}

}  // namespace orvanto
