#pragma once

#include <string>
#include <string_view>

// ASCII case rules for the texts that the program compares itself: URL schemes and hosts, file extensions. They
// never depend on the process locale, which GTK sets.
namespace orvanto {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii_lower(c);
  return out;
}

// Whether `text` equals `lower`, a lower-case ASCII text, when ASCII letters of `text` are lowered.
constexpr bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// Whether `c` may stand in the identifiers that the program takes from outside (a bridge call's id, the device
// identifier): an ASCII letter, an ASCII digit, "-" or "_".
constexpr bool is_ascii_id_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Whether `url` starts with `scheme` (lower case) and a colon, the scheme in any case. Compared in place, as
// GLib's scheme helpers would intern every scheme they meet for the rest of the run.
constexpr bool has_scheme(std::string_view url, std::string_view scheme) {
  return url.size() > scheme.size() && url[scheme.size()] == ':' &&
         equals_ascii_lower(url.substr(0, scheme.size()), scheme);
}

}  // namespace orvanto
