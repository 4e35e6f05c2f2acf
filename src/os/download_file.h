#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

// The file-system side of a download: it is written in a private folder of its own inside the Downloads folder,
// and only a complete file is moved to its visible name there, never over a file that the user already has.
namespace orvanto::os {

// The name of the file inside a staging folder that the engine writes the download to.
inline constexpr std::string_view STAGED_FILE_NAME = "download";

// Creates `downloads_dir` with its missing ancestors (the usual mode), then a new hidden folder inside it that
// only the user can enter (0700), and returns that staging folder. Fails with the system error text.
Result<std::filesystem::path> create_download_staging(const std::filesystem::path& downloads_dir);

// The `number`th name to try for a download, 0 first.
using DownloadNaming = std::function<std::string(unsigned number)>;

// Moves the file STAGED_FILE_NAME of `staging` into `downloads_dir` under the first of the names `name_of` gives
// that nothing has yet, without ever replacing anything; then removes the staging folder. Returns the path that
// the file got. Fails with the system error text, or when every name up to a bound is taken; the staging folder
// then stays for `discard_download_staging`.
Result<std::filesystem::path> place_download(const std::filesystem::path& staging,
                                             const std::filesystem::path& downloads_dir, const DownloadNaming& name_of);

// Removes the staging folder and the files in it (what the engine wrote of a download that failed or was
// cancelled), without following links. Best effort: what cannot be removed stays.
void discard_download_staging(const std::filesystem::path& staging);

}  // namespace orvanto::os
