#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

// Operating-system services that the shell and the export commands share. Implemented once per platform family
// (os/posix/ for Linux); nothing here needs a display.
namespace orvanto::os {

// How a failed operating-system call is reported to the page: the C library's description of the error number,
// untranslated, then " (os error N)", e.g. "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// The value of HOME when it is set and not empty, otherwise the home directory of the current user's account
// entry; none when neither gives one. Never canonicalised.
std::optional<std::filesystem::path> home_directory();

// The user's Desktop directory: the one that the XDG user-dirs configuration names, otherwise home/"Desktop".
// Fails with "unknown path" when there is no home directory.
Result<std::filesystem::path> desktop_directory();

// The user's Downloads folder: the one that the XDG user-dirs configuration names, otherwise home/"Downloads".
// Fails with "unknown path" when there is no home directory.
Result<std::filesystem::path> downloads_directory();

// Starts `program` with exactly one argument, directly and without a shell. The child inherits the environment,
// the working directory and the standard streams. Never waits for the child: a GLib child watch on the main
// context collects it when it ends, so the main loop must run for that. Fails with the system error text when
// the process cannot be started.
Status spawn_watched(const std::filesystem::path& program, std::string_view argument);

}  // namespace orvanto::os
