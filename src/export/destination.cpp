#include "export/destination.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/utf8.h"
#include "export/texts.h"
#include "os/system.h"

namespace orvanto::reports {

namespace {

constexpr size_t MIN_ID_LENGTH = 12;
constexpr size_t MAX_ID_LENGTH = 48;
constexpr int MAX_TITLE_CHARACTERS = 80;
constexpr std::string_view NAME_SEPARATOR = " — ";

bool is_kept_character(UChar32 c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '(' ||
           c == ')' || c == '-' || c == '.' || c == '_';
  }
  if (c == 0xAB || c == 0xBB) return true;  // « and »
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// mkdir with every missing ancestor. A directory, or a symbolic link to one, already in place counts as
// created; anything else in the way fails with the error of the failed creation (EEXIST for a regular file).
Status create_folder_with_ancestors(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  if (::mkdir(folder.c_str(), 0777) == 0) return {};
  int error = errno;
  struct stat status{};
  if (error != ENOENT) {
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
    return fail(os::system_error_text(error));
  }
  auto parent = folder.parent_path();
  if (parent == folder) return fail(os::system_error_text(error));
  if (auto created = create_folder_with_ancestors(parent); !created) return created;
  if (::mkdir(folder.c_str(), 0777) == 0) return {};
  error = errno;
  if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
  return fail(os::system_error_text(error));
}

std::string_view trim_spaces_and_stops(std::string_view text) {
  auto is_trimmed = [](char c) { return c == ' ' || c == '.'; };
  while (!text.empty() && is_trimmed(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_trimmed(text.back()))
    text.remove_suffix(1);
  return text;
}

}  // namespace

bool validate_export_id(std::string_view id) {
  if (id.size() < MIN_ID_LENGTH || id.size() > MAX_ID_LENGTH) return false;
  for (char c : id) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string sanitize_export_title(std::string_view title) {
  std::string kept;
  kept.reserve(std::min(title.size(), size_t{4 * MAX_TITLE_CHARACTERS}));
  // Titles come from page strings and so are valid UTF-8; a malformed sequence is still read as one character
  // (the maximal ill-formed subpart, as U8_NEXT delimits it), which is then replaced like any other.
  const auto* bytes = reinterpret_cast<const uint8_t*>(title.data());
  auto length = static_cast<int32_t>(std::min(title.size(), size_t{INT32_MAX}));
  int32_t offset = 0;
  for (int count = 0; count < MAX_TITLE_CHARACTERS && offset < length; ++count) {
    int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c >= 0 && is_kept_character(c)) {
      kept.append(title.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start)));
    } else {
      kept.push_back(' ');
    }
  }
  std::string_view trimmed = trim_spaces_and_stops(kept);
  return std::string(trimmed.empty() ? texts::DEFAULT_TITLE : trimmed);
}

std::string export_folder_name(std::string_view id, std::string_view title) {
  std::string clean = sanitize_export_title(title);
  size_t budget = MAX_FOLDER_NAME_BYTES - NAME_SEPARATOR.size() - std::min(id.size(), MAX_ID_LENGTH);
  std::string_view kept = clean;
  if (kept.size() > budget) {
    // Cut before the character that the budget cuts through; the sanitised title is valid UTF-8. What is left
    // starts with the title's first character (at most four bytes, far below the budget), which is neither a space
    // nor a full stop, so it never trims away to nothing.
    kept = trim_spaces_and_stops(cut_utf8(kept, budget));
  }
  std::string name(kept);
  name.append(NAME_SEPARATOR);
  name.append(id);
  return name;
}

Result<std::filesystem::path> resolve_export_destination(const Result<std::filesystem::path>& desktop_dir,
                                                         std::string_view id, std::string_view title) {
  if (!validate_export_id(id)) return fail(std::string(texts::INVALID_ID));
  if (!desktop_dir.has_value()) return fail(desktop_dir.error());
  std::filesystem::path folder = *desktop_dir / DESKTOP_FOLDER_NAME;
  if (auto created = create_folder_with_ancestors(folder); !created) return fail(std::move(created.error()));
  struct stat status{};
  if (::lstat(folder.c_str(), &status) != 0) return fail(os::system_error_text(errno));
  if (S_ISLNK(status.st_mode)) return fail(std::string(texts::DESKTOP_FOLDER_IS_LINK));

  return folder / export_folder_name(id, title);
}

}  // namespace orvanto::reports
