#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "base/unique_fd.h"

// File-system calls that need more care than the C library gives in one call: reading a small settings file
// that anyone could have replaced by a FIFO or a huge file, a rename that never replaces what it finds, and the
// file-mode creation mask read without setting it.
namespace orvanto::os {

// The whole text of the regular file `file` when it holds at most `limit` bytes; none when it is missing,
// unreadable, not a regular file (a FIFO, a device or a folder) or larger than `limit`. Never waits on a FIFO
// and never reads more than `limit` + 1 bytes, however large the file or however fast it grows.
std::optional<std::string> read_small_file(const std::filesystem::path& file, size_t limit);

// Renames `from` in the folder `from_dir` to `to` in the folder `to_dir` (descriptors of open folders) in one
// step, and only when nothing at all has the name `to`: an empty folder, a file and a dangling link there all
// make it fail with EEXIST. Returns 0, or the error number of the failure.
int rename_without_replacing(int from_dir, const char* from, int to_dir, const char* to);

// Opens `folder` for the program's private data: creates its missing ancestors (with the usual mode) and the
// folder itself (mode 0700), and tightens an existing folder to 0700, since what an earlier version wrote there
// may have been open to other accounts; the files inside are then out of their reach whatever their own modes.
// Never follows a symbolic link in the folder's own place, so no mode is ever changed through one: a link there
// fails (with ENOTDIR, "Not a directory"). Fails with the system error text.
Result<UniqueFd> open_private_folder(const std::filesystem::path& folder);

// The process's file-mode creation mask, or none where the system does not tell it. umask() can only read the
// mask by setting it, which would give a thread that creates a file at that moment the wrong mode.
std::optional<mode_t> creation_mask();

}  // namespace orvanto::os
