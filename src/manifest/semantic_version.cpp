/*
 * Parses semantic version strings. `parse_parts` peels off the build metadata at the first "+",
 * then the pre-release part at the first "-" before it, and checks each with `check_identifiers`.
 * It then reads what is left as three numbers with `parse_number`. `parse_semantic_version` only
 * prefixes any failure with the quoted input.
 */
#include "manifest/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace orvanto::manifest {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return std::ranges::all_of(text, is_digit);
}

// One number of the version core: digits only, "0" or no leading zero, at most 2^64 - 1.
Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  // `all_digits` holds for an empty text, so the emptiness test is what rejects the empty middle
  // of "1..2".
  if (text.empty() || !all_digits(text)) return fail(std::string(what) + " is not a number");
  // "0" on its own passes; "01" fails.
  if (text.size() > 1 && text.front() == '0') return fail(std::string(what) + " has a leading zero");
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // `from_chars` reports an out-of-range error above 2^64 - 1, e.g. for "18446744073709551616".
  if (error != std::errc{} || end != text.data() + text.size()) return fail(std::string(what) + " is too large");
  return value;
}

// Dot-separated identifiers; numeric ones must not have leading zeros when `numeric_rule` says so.
enum class NumericRule { NoLeadingZeros, Free };
Status check_identifiers(std::string_view text, std::string_view what, NumericRule numeric_rule) {
  // Each pass takes the text up to the next dot. A leading, trailing or doubled dot gives an empty
  // identifier and fails, as in "1.0.0-alpha.".
  while (true) {
    auto dot = text.find('.');
    std::string_view identifier = text.substr(0, dot);
    if (identifier.empty()) return fail(std::string(what) + " has an empty identifier");
    if (!std::ranges::all_of(identifier, is_identifier_char)) {
      return fail(std::string(what) + " may hold only ASCII letters, digits, \"-\" and \".\"");
    }
    // Only all-digit identifiers count as numeric. "01" fails in a pre-release part but passes in
    // build metadata (Free), and "0a" passes in both.
    if (numeric_rule == NumericRule::NoLeadingZeros && identifier.size() > 1 && identifier.front() == '0' &&
        all_digits(identifier)) {
      return fail(std::string(what) + " has a numeric identifier with a leading zero");
    }
    if (dot == std::string_view::npos) return {};
    text.remove_prefix(dot + 1);
  }
}

Result<SemanticVersion> parse_parts(std::string_view text) {
  SemanticVersion version;
  // The build metadata starts at the first "+"; the pre-release part at the first "-" before it (later "-" are
  // part of its identifiers).
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    auto checked = check_identifiers(build, "the build metadata", NumericRule::Free);
    if (!checked) return fail(std::move(checked.error()));
    version.build = build;
    text = text.substr(0, plus);
  }
  if (auto minus = text.find('-'); minus != std::string_view::npos) {
    std::string_view pre = text.substr(minus + 1);
    auto checked = check_identifiers(pre, "the pre-release part", NumericRule::NoLeadingZeros);
    if (!checked) return fail(std::move(checked.error()));
    version.pre_release = pre;
    text = text.substr(0, minus);
  }

  auto first_dot = text.find('.');
  auto second_dot = first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) return fail("expected MAJOR.MINOR.PATCH");
  auto major = parse_number(text.substr(0, first_dot), "the major version");
  if (!major) return fail(std::move(major.error()));
  auto minor = parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1), "the minor version");
  if (!minor) return fail(std::move(minor.error()));
  auto patch = parse_number(text.substr(second_dot + 1), "the patch version");
  if (!patch) return fail(std::move(patch.error()));
  // The fields are set only after all three numbers parse.
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto version = parse_parts(text);
  // The inner error text is kept after the quoted input.
  if (!version) return fail("invalid semantic version \"" + std::string(text) + "\": " + version.error());
  return version;
}

}  // namespace orvanto::manifest
