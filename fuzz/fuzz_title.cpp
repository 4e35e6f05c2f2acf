// The export title as the page sends it, on arbitrary bytes (invalid UTF-8 included). The sanitised title is
// never empty, valid UTF-8 of at most 80 characters without "/" or control characters, neither starts nor ends
// with a space or a full stop, and is its own sanitised form. With a valid identifier of the greatest length,
// the final folder that the destination step returns is one path component inside "Orvanto Studio" of at most
// 255 bytes: the sanitised title, cut only when the name would be longer and then at a character boundary,
// " — " and the identifier. The input doubles as an identifier candidate, judged against the identifier rules.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "export/destination.h"
#include "property.h"

namespace orvanto::fuzz {
namespace {

constexpr std::string_view VALID_ID = "0123456789abcdefABCDEF0123456789abcdefABCDEF0123";  // 48 digits
constexpr size_t MAX_TITLE_CHARACTERS = 80;

std::filesystem::path& desktop() {
  static std::filesystem::path folder;
  return folder;
}

void remove_desktop() {
  std::error_code ignored;
  std::filesystem::remove_all(desktop(), ignored);
}

// Control characters: C0, DEL and C1, which UTF-8 writes as C2 80 to C2 9F.
bool has_control_character(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
  }
  return false;
}

void check_sanitised(std::string_view title, const std::string& clean) {
  auto fault = [&](std::string_view what) {
    property_failed(std::string(what) + ": " + printable(title) + " gave " + printable(clean));
  };
  if (clean.empty()) fault("empty title");
  if (!is_valid_utf8(clean)) fault("not valid UTF-8");
  if (clean.find('/') != std::string::npos) fault("holds a slash");
  if (has_control_character(clean)) fault("holds a control character");
  if (clean.front() == ' ' || clean.front() == '.' || clean.back() == ' ' || clean.back() == '.') {
    fault("starts or ends with a space or a full stop");
  }
  if (count_characters(clean) > MAX_TITLE_CHARACTERS) fault("longer than 80 characters");
  if (reports::sanitize_export_title(clean) != clean) fault("not its own sanitised form");
}

void check_folder(std::string_view title, const std::string& clean) {
  auto folder = reports::resolve_export_destination(desktop(), VALID_ID, title);
  if (!folder) property_failed("no folder for a valid identifier: " + folder.error());
  const std::string name = folder->filename().native();
  const std::string suffix = " — " + std::string(VALID_ID);
  if (folder->parent_path() != desktop() / reports::DESKTOP_FOLDER_NAME || !name.ends_with(suffix)) {
    property_failed("the folder is not the title's one component: " + printable(folder->native()));
  }
  if (name.size() > reports::MAX_FOLDER_NAME_BYTES) property_failed("the folder name is too long: " + printable(name));
  std::string_view head = std::string_view(name).substr(0, name.size() - suffix.size());
  if (head != clean) {
    // Cut: only when the whole title did not fit, at a character boundary, and trimmed again.
    if (clean.size() + suffix.size() <= reports::MAX_FOLDER_NAME_BYTES) property_failed("a title that fits was cut");
    if (head.empty() || !clean.starts_with(head) || !is_valid_utf8(head)) {
      property_failed("the cut title is no start of the title: " + printable(name));
    }
    if (head.back() == ' ' || head.back() == '.') property_failed("the cut title ends with a space or a full stop");
  }
  std::filesystem::path alone(name);
  if (std::distance(alone.begin(), alone.end()) != 1 || alone == "." || alone == "..") {
    property_failed("the folder name is no single component: " + printable(name));
  }
  std::filesystem::path normal = folder->lexically_normal();
  if (normal.parent_path() != desktop() / reports::DESKTOP_FOLDER_NAME) {
    property_failed("the folder leaves its parent when normalised: " + printable(normal.native()));
  }
}

bool is_export_id(std::string_view id) {
  if (id.size() < 12 || id.size() > 48) return false;
  return id.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace
}  // namespace orvanto::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace orvanto::fuzz;
  std::string pattern = (std::filesystem::temp_directory_path() / "orvanto-fuzz-title-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) property_failed("cannot create a temporary Desktop");
  desktop() = pattern;
  std::atexit(remove_desktop);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace orvanto::fuzz;
  std::string_view title(reinterpret_cast<const char*>(data), size);
  std::string clean = orvanto::reports::sanitize_export_title(title);
  check_sanitised(title, clean);
  check_folder(title, clean);
  if (orvanto::reports::validate_export_id(title) != is_export_id(title)) {
    property_failed("the identifier rules disagree on " + printable(title));
  }
  return 0;
}
