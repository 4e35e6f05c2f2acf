#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

// The file-system side of a download: it is written in a private folder of its own inside the Downloads folder,
// and only a complete file is moved to its visible name there, never over a file that the user already has.
namespace orvanto::os {

// The name of the file inside a staging folder that the engine writes the download to.
inline constexpr std::string_view STAGED_FILE_NAME = "download";

// A staging folder, and its claim: the folder itself, open and locked (flock) for as long as the download runs.
// Closing it (the program's end, even by a crash) hands the folder over to `remove_abandoned_download_staging`.
struct DownloadStaging {
  std::filesystem::path folder;
  UniqueFd claim;
};

// Creates `downloads_dir` with its missing ancestors (the usual mode), then a new hidden folder inside it that
// only the user can enter (0700), claimed for this process. Fails with the system error text.
Result<DownloadStaging> create_download_staging(const std::filesystem::path& downloads_dir);

// Removes the staging folders in `downloads_dir` that no running copy of the program claims: what a copy that
// was killed or crashed in the middle of a download left behind. Only the user's own folders whose name is one
// that `create_download_staging` makes (its prefix and six letters or digits), and only those that hold nothing
// but the staged file and its partial form: a folder with anything else in it stays as it is. No link is ever
// followed. The Downloads folder may be the home folder itself, so nothing looser is ever removed. Where the file
// system cannot lock (some network file systems), nothing is removed, since then no claim can be seen. Returns how
// many it removed. Does file-system work: call it off the main thread.
int remove_abandoned_download_staging(const std::filesystem::path& downloads_dir);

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
