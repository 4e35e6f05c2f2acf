/*
 * Builds the Content Security Policy source expression that admits one script by its hash, using
 * GLib's SHA-256 checksum and Base64 encoder.
 */
#pragma once

#include <glib.h>

#include <cstdint>
#include <span>
#include <string>

namespace orvanto::test_support {

// The policy source expression for a script: "'sha256-" + Base64(SHA-256) + "'".
inline std::string csp_sha256(std::span<const std::uint8_t> bytes) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, bytes.data(), static_cast<gssize>(bytes.size()));
  std::uint8_t digest[32];
  // The length is passed in and out: it is set to the buffer's 32 bytes before the call.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_autofree char* base64 = g_base64_encode(digest, length);
  return std::string("'sha256-") + base64 + "'";
}

}  // namespace orvanto::test_support
