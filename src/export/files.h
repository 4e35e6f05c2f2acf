#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "export/registry.h"

// The file-system side of an export. Pieces go into a hidden temporary folder beside the final folder, and a
// commit is one rename, so nothing appears under the final name until the export is complete. Every
// operating-system failure is answered with the system error text; nothing already written is undone.
namespace orvanto::reports {

// The largest piece that one call may write.
inline constexpr size_t MAX_PIECE_SIZE = 262144;

// Whether a piece creates its file or extends it.
enum class PieceMode { Create, Append };

// Whether `file` is a relative path inside an export: not empty, no backslash, colon or NUL, and split at "/"
// no empty part, "." or "..".
bool validate_relative_path(std::string_view file);

// ".orvanto-ID-NANOS", where NANOS is `now` in nanoseconds since the Unix epoch, in decimal. Fails when `now`
// is before the epoch.
Result<std::string> temporary_folder_name(std::string_view id, std::chrono::system_clock::time_point now);

// Starts the export `id` whose final folder is `final_dir`: false when that folder already exists as a
// directory (the export is saved; nothing is registered), true once the temporary folder exists and the export
// is pending.
Result<bool> prepare_export(Exports& exports, std::string_view id, const std::filesystem::path& final_dir);

// Writes one piece of `file` into the pending export `id`: `PieceMode::Create` creates the file and fails if
// anything has its name, `PieceMode::Append` appends to the regular file that an earlier piece created. Missing
// folders of `file` are created; a link or non-folder among them is refused.
Status write_export_piece(Exports& exports, std::string_view id, std::string_view file,
                          std::span<const std::uint8_t> bytes, PieceMode mode);

// Moves the pending export's temporary folder to its final folder in one rename and forgets the export. Fails,
// keeping the export pending, when anything has the final name.
Status commit_export(Exports& exports, std::string_view id);

// Deletes the pending export's temporary folder, never following a symbolic link, and forgets the export. On a
// failure the export stays pending with what could not be deleted.
Status cancel_export(Exports& exports, std::string_view id);

// Shows the saved final folder with the system opener, without waiting for it. Fails when the folder is missing
// or something other than a directory (a symbolic link included) has its name.
Status open_export_folder(const std::filesystem::path& final_dir);

// Replaces the system opener, so that tests can record what would be opened. An empty path restores it.
void set_opener_for_testing(std::filesystem::path opener);

}  // namespace orvanto::reports
