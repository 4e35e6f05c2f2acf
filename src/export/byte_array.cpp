#include "export/byte_array.h"

#include <bit>
#include <cstring>

namespace orvanto::reports {

namespace {

static_assert(std::endian::native == std::endian::little, "the word tricks below number bytes from the lowest");

constexpr size_t BLOCK = 64;
constexpr std::uint64_t LOW7 = 0x7f7f7f7f7f7f7f7full;
constexpr std::uint64_t HIGH = 0x8080808080808080ull;
constexpr std::uint64_t EACH = 0x0101010101010101ull;

// 0x80 in each byte of `x` that is not zero, 0 in the others; exact, as no carry crosses a byte.
std::uint64_t nonzero_bytes(std::uint64_t x) {
  return (((x & LOW7) + LOW7) | x) & HIGH;
}

// The top bits of the eight bytes as eight bits, the first byte's lowest.
unsigned gather_top_bits(std::uint64_t flags) {
  return static_cast<unsigned>((flags * 0x0002040810204081ull) >> 56);
}

struct WordClasses {
  unsigned commas;  // one bit per comma
  unsigned others;  // one bit per character that is neither a digit nor a comma
};

// Classifies the eight characters of `word`. A carry out of one byte in the digit test can only disturb bytes
// after one that is already no digit, which makes the array not plain either way.
WordClasses classify(std::uint64_t word) {
  std::uint64_t high_nibble = (word & (0xf0 * EACH)) ^ (0x30 * EACH);
  std::uint64_t low_nibble = ((word + 0x06 * EACH) & (0xf0 * EACH)) ^ (0x30 * EACH);
  std::uint64_t not_digit = nonzero_bytes(high_nibble | low_nibble);
  std::uint64_t comma = ~nonzero_bytes(word ^ (',' * EACH)) & HIGH;
  return {gather_top_bits(comma), gather_top_bits(not_digit & ~comma)};
}

// The element of digits that ends just before `end` and starts at `element`, as a byte in the low eight bits,
// with bit 8 set when it is not a plain integer from 0 to 255. Reads the four characters up to and including
// `end` and decides without a branch: element lengths of random bytes are unpredictable.
unsigned read_element(const char* element, const char* end) {
  static constexpr std::uint32_t DIGIT_MASKS[4] = {0, 0x00ff0000u, 0x00ffff00u, 0x00ffffffu};
  size_t length = static_cast<size_t>(end - element);
  std::uint32_t mask = DIGIT_MASKS[length < 3 ? length : 3];
  std::uint32_t word = 0;
  std::memcpy(&word, end - 3, sizeof word);
  // Hundreds, tens and units in bytes 0 to 2, zero where the number is shorter.
  std::uint32_t digits = (word & mask) - (0x30303030u & mask);
  // One multiplication sums 100 * hundreds + 10 * tens + units at bit 32; its low eight bits are exact.
  unsigned value = static_cast<unsigned>((digits * 0x640a010000ull) >> 32) & 0xff;
  // The digits read as one big-endian number compare like the integer: above 255 is above 2, 5, 5.
  bool too_large = (std::byteswap(digits) >> 8) > 0x020505u;
  bool bad = ((length - 1) > 2) | too_large | ((length > 1) & (*element == '0'));
  return value | (unsigned{bad} << 8);
}

}  // namespace

std::optional<size_t> read_plain_byte_array(std::string_view text, std::vector<std::uint8_t>& bytes) {
  if (text.size() < 2 || text.front() != '[') return std::nullopt;
  const char* inner = text.data() + 1;
  const size_t available = text.size() - 1;
  bytes.clear();
  if (*inner == ']') return 2;
  // Every element but the last takes at least two characters. One block and one more let a block of elements and the
  // last be written before their count is checked.
  const size_t most_elements = available / 2 + 1;
  bytes.resize(most_elements + BLOCK + 1);
  std::uint8_t* const first = bytes.data();
  std::uint8_t* out = first;
  const char* element = inner;  // the start of the element being read
  unsigned faults = 0;
  for (size_t block = 0; block < available; block += BLOCK) {
    if (static_cast<size_t>(out - first) > most_elements) return std::nullopt;
    std::uint8_t comma_parts[BLOCK / 8];
    std::uint8_t other_parts[BLOCK / 8];
    for (size_t part = 0; part < BLOCK / 8; ++part) {
      std::uint64_t word = 0;
      std::memcpy(&word, inner + block + part * 8, sizeof word);
      WordClasses classes = classify(word);
      comma_parts[part] = static_cast<std::uint8_t>(classes.commas);
      other_parts[part] = static_cast<std::uint8_t>(classes.others);
    }
    std::uint64_t commas = 0;
    std::uint64_t others = 0;
    std::memcpy(&commas, comma_parts, sizeof commas);
    std::memcpy(&others, other_parts, sizeof others);
    if (available - block < BLOCK) others |= ~std::uint64_t{0} << (available - block);  // past the text
    // The first character that is no digit or comma ends the array; it must be its "]".
    std::uint64_t before_end = others == 0 ? ~std::uint64_t{0} : (others & -others) - 1;
    for (commas &= before_end; commas != 0; commas &= commas - 1) {
      const char* end = inner + block + static_cast<size_t>(std::countr_zero(commas));
      unsigned read = read_element(element, end);
      faults |= read;
      *out++ = static_cast<std::uint8_t>(read);
      element = end + 1;
    }
    if (others == 0) continue;
    const char* close = inner + block + static_cast<size_t>(std::countr_zero(others));
    if (close >= text.data() + text.size() || *close != ']') return std::nullopt;
    unsigned last = read_element(element, close);
    faults |= last;
    *out++ = static_cast<std::uint8_t>(last);
    if ((faults & 0x100) != 0 || static_cast<size_t>(out - first) > most_elements) return std::nullopt;
    bytes.resize(static_cast<size_t>(out - first));
    return static_cast<size_t>(close + 1 - text.data());
  }
  return std::nullopt;
}

}  // namespace orvanto::reports
