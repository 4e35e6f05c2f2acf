#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "export/registry.h"
#include "platform/app.h"

// The file-system side of an export. Pieces go into a hidden temporary folder beside the final folder, and a
// commit is one rename, so nothing appears under the final name until the export is complete. The Desktop's
// "Orvanto Studio" folder is held open from the start to the end of an export (one descriptor for all pending
// exports in it), and every step works relative to it, one name at a time and never through a link; the
// temporary folder is reopened at each step and must still be the one that the start made. Every
// operating-system failure is answered with the system error text.
namespace orvanto::reports {

// The largest piece that one call may write.
inline constexpr size_t MAX_PIECE_SIZE = 262144;

// The longest relative path of a file inside an export, in bytes, and the most names that it may hold (folders
// and the file). A report needs a handful of levels; the limits keep every export folder within what the
// system's path functions, archivers and file managers handle (PATH_MAX of 4096 bytes leaves the Desktop path
// and the 255-byte folder name ample room beside 1024 bytes) and keep the work of one piece bounded.
inline constexpr size_t MAX_RELATIVE_PATH_BYTES = 1024;
inline constexpr size_t MAX_RELATIVE_PATH_DEPTH = 32;

// Whether a piece creates its file or extends it.
enum class PieceMode { Create, Append };

// Whether `file` is a relative path inside an export: not empty, at most MAX_RELATIVE_PATH_BYTES long, no
// backslash, colon or NUL, and split at "/" at most MAX_RELATIVE_PATH_DEPTH parts, none of them empty, "." or
// "..".
bool validate_relative_path(std::string_view file);

// ".orvanto-ID-NANOS", where NANOS is `now` in nanoseconds since the Unix epoch, in decimal. Fails when `now`
// is before the epoch.
Result<std::string> temporary_folder_name(std::string_view id, std::chrono::system_clock::time_point now);

// Starts the export `id` whose final folder is `final_dir`, for the page process life `page`: false when that
// folder already exists as a directory (the export is saved; nothing is registered), true once the temporary
// folder exists (private to the user, mode 0700) and the export is pending. Refuses a symbolic link in place of
// the Desktop folder.
Result<bool> prepare_export(Exports& exports, std::string_view id, const std::filesystem::path& final_dir,
                            std::uint64_t page = 0);

// Writes one piece of `file` into the pending export `id`: `PieceMode::Create` creates the file and fails if
// anything has its name, `PieceMode::Append` appends to the regular file that an earlier piece created. Missing
// folders of `file` are created; a link or non-folder among them is refused. A piece that fails while being
// written leaves the file as it was: an appended piece is cut off again, a created file is deleted.
Status write_export_piece(Exports& exports, std::string_view id, std::string_view file,
                          std::span<const std::uint8_t> bytes, PieceMode mode);

// Moves the pending export's temporary folder to its final folder in one rename, with the usual mode of a new
// folder (0777 less the creation mask), and forgets the export. Fails,
// keeping the export pending, when anything has the final name (the rename itself refuses to replace, so
// nothing made there at the last moment is lost) or when the temporary folder's name no longer holds the
// folder that the export writes into.
Status commit_export(Exports& exports, std::string_view id);

// Deletes the pending export's temporary folder, never following a symbolic link, and forgets the export. The
// export ends even when the deletion fails part-way: the error is reported, and what could not be deleted stays
// on disk like the folder of an export that was never finished.
Status cancel_export(Exports& exports, std::string_view id);

// Cancels, as `cancel_export` does, every pending export that the page process life `page` started: that process
// died, and the page that comes back must be able to start the same reports afresh. Every such export ends;
// the first failure to delete a folder is reported.
Status cancel_exports_of_page(Exports& exports, std::uint64_t page);

// Shows the saved final folder with the application's opener, without waiting for it. Fails when the folder is
// missing or something other than a directory (a symbolic link included) has its name, and with the opener's
// reason when it cannot be started.
Status open_export_folder(platform::App& app, const std::filesystem::path& final_dir);

}  // namespace orvanto::reports
