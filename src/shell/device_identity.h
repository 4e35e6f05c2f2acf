#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The device identifier that the studio page receives through the device script. It lives in a small settings
// file that another program writes into the user's home directory; the shell only reads it, once per launch.
namespace orvanto::shell {

// The settings file, relative to the user's home directory.
inline constexpr std::string_view DEVICE_SETTINGS_PATH = "Orvanto-Studio/config.json";

// The largest settings file that is read. One with an identifier is well under a kilobyte; a larger file counts
// as none, so that a huge one can hold up neither start-up nor its memory.
inline constexpr size_t MAX_DEVICE_SETTINGS_BYTES = 64 * 1024;

// The settings file under the user's home directory (HOME when set and not empty, otherwise the account's
// entry); none when there is no home directory.
std::optional<std::filesystem::path> device_settings_file();

// Whether `id` is a device identifier: 8 to 80 bytes, each an ASCII letter, an ASCII digit, "-" or "_".
bool is_valid_device_id(std::string_view id);

// The identifier held in a settings text: exactly one JSON document, with only JSON whitespace around it and
// no byte-order mark, whose top-level object has an object "cloud" with a string "deviceId" that is a valid
// identifier once its escapes are decoded. Every other text gives none.
std::optional<std::string> parse_device_id(std::string_view text);

// The identifier from the settings file; none when there is no home directory, the file is missing, is not a
// regular file, is larger than MAX_DEVICE_SETTINGS_BYTES or cannot be read, or its text gives none. Never fails and
// reports nothing.
std::optional<std::string> read_device_id();

}  // namespace orvanto::shell
