#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvanto::manifest {

// A version in the form MAJOR.MINOR.PATCH with an optional pre-release part and optional build metadata.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]". Numbers have no leading zeros and fit 64 bits; the pre-release and
// build parts are dot-separated, non-empty identifiers of ASCII letters, digits and "-", and numeric pre-release
// identifiers have no leading zeros either. Fails with a text that quotes the input and says what is wrong.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace orvanto::manifest
