#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

// Where an export ends up: "Orvanto Studio" on the Desktop, one folder per export named by title and identifier.
namespace orvanto::reports {

// The folder inside the Desktop directory that holds every export folder and every temporary folder.
inline constexpr std::string_view DESKTOP_FOLDER_NAME = "Orvanto Studio";

// The longest name, in bytes, that the usual file systems accept for one folder.
inline constexpr size_t MAX_FOLDER_NAME_BYTES = 255;

// Whether `id` is an export identifier: 12 to 48 bytes, each an ASCII hexadecimal digit in either case.
bool validate_export_id(std::string_view id);

// The first half of an export folder's name, made from the page's title: of its first 80 characters, letters,
// numbers, « » and " ()-._" stay and every other character becomes one space; spaces and full stops are then
// trimmed from both ends. Never empty, never contains "/".
std::string sanitize_export_title(std::string_view title);

// The final folder's name, "<title> — <id>", where <title> is the sanitised title cut further, at a character
// boundary and then trimmed again, so that the whole name fits MAX_FOLDER_NAME_BYTES: a title of 80 letters of
// three or four bytes each would not. `id` must be a valid identifier.
std::string export_folder_name(std::string_view id, std::string_view title);

// The final folder of the export `id` titled `title`: desktop_dir/"Orvanto Studio"/export_folder_name, built as
// given and never canonicalised. Checks the identifier first (and touches nothing when it is invalid), then
// creates "Orvanto Studio" and its missing ancestors, and refuses a symbolic link in its place. `desktop_dir`
// is the path resolver's answer, whose error text is passed on.
Result<std::filesystem::path> resolve_export_destination(const Result<std::filesystem::path>& desktop_dir,
                                                         std::string_view id, std::string_view title);

}  // namespace orvanto::reports
