#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/icon.h"

namespace orvanto::assets {

enum class HashKind { Script, Style };

// A content-security-policy source expression: "'sha256-" BASE64 "'".
struct CspHash {
  HashKind kind;
  std::string_view source;
};

// One embedded file: its key ("/index.html") and one complete Brotli stream of its bytes.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// A constant table of embedded files, generated at build time. Read-only; safe to read from any thread.
// `entries` are sorted by key in byte order, without duplicates: lookups search them by halves.
class AssetSet {
 public:
  constexpr AssetSet(std::span<const AssetEntry> entries, std::span<const CspHash> script_hashes)
      : m_entries(entries), m_script_hashes(script_hashes) {
    assert(std::ranges::adjacent_find(entries, std::ranges::greater_equal{}, &AssetEntry::key) == entries.end());
  }

  // The decompressed content of the asset whose key equals `key` byte for byte, in a fresh buffer; none for an
  // unknown key or a stream that does not decode completely. Decompresses anew on every call.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return m_entries; }
  // The hashes of the embedded scripts, which apply to every page of the set. The pages have no inline scripts
  // or styles, so no page has hashes of its own.
  std::span<const CspHash> script_hashes() const { return m_script_hashes; }

 private:
  std::span<const AssetEntry> m_entries;
  std::span<const CspHash> m_script_hashes;
};

// The boot page, generated from loading/ when the program is built.
const AssetSet& embedded_assets();

// The product icon at 32x32 as straight RGBA, generated from icons/32x32.png when the program is built.
Icon default_window_icon();

}  // namespace orvanto::assets
