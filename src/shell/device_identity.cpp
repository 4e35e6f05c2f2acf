#include "shell/device_identity.h"

#include <simdjson.h>

#include "base/ascii.h"
#include "os/file_system.h"
#include "os/system.h"

namespace orvanto::shell {

namespace {

constexpr size_t MIN_DEVICE_ID_BYTES = 8;
constexpr size_t MAX_DEVICE_ID_BYTES = 80;
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace

std::optional<std::filesystem::path> device_settings_file() {
  auto home = os::home_directory();
  if (!home) return std::nullopt;
  return *home / DEVICE_SETTINGS_PATH;
}

bool is_valid_device_id(std::string_view id) {
  if (id.size() < MIN_DEVICE_ID_BYTES || id.size() > MAX_DEVICE_ID_BYTES) return false;
  for (char c : id) {
    if (!is_ascii_id_character(c)) return false;
  }
  return true;
}

std::optional<std::string> parse_device_id(std::string_view text) {
  // The reader may skip a byte-order mark on its own; the settings text must not start with one.
  if (text.starts_with(UTF8_BYTE_ORDER_MARK)) return std::nullopt;
  // The DOM parser validates the whole text, UTF-8 included, and rejects anything but whitespace after the
  // document; a lazy reader would not look at the members that it skips.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(simdjson::padded_string(text)).get(root) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::object top;
  simdjson::dom::object cloud;
  std::string_view id;
  if (root.get_object().get(top) != simdjson::SUCCESS) return std::nullopt;
  if (top["cloud"].get_object().get(cloud) != simdjson::SUCCESS) return std::nullopt;
  if (cloud["deviceId"].get_string().get(id) != simdjson::SUCCESS) return std::nullopt;
  if (!is_valid_device_id(id)) return std::nullopt;
  return std::string(id);
}

std::optional<std::string> read_device_id() {
  auto file = device_settings_file();
  if (!file) return std::nullopt;
  auto text = os::read_small_file(*file, MAX_DEVICE_SETTINGS_BYTES);
  if (!text) return std::nullopt;
  return parse_device_id(*text);
}

}  // namespace orvanto::shell
