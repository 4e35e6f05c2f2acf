#include "os/download_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/unique_fd.h"
#include "os/file_system.h"
#include "os/system.h"

namespace orvanto::os {

namespace {

// Numbered names tried before giving up: far more than anyone keeps of one file, few enough to end quickly.
constexpr unsigned MAX_NAME_NUMBER = 9999;

constexpr std::string_view STAGING_PREFIX = ".orvanto-download-";
// What the engine appends to the staged file's name while it writes it.
constexpr std::string_view PARTIAL_SUFFIX = ".wkdownload";

// How often the shared lock on the Downloads folder is tried, 10 ms apart.
constexpr int SHARED_LOCK_ATTEMPTS = 100;

// Takes the flock `operation` without waiting; returns 0 or the error (EWOULDBLOCK: someone else holds it).
int lock_now(int fd, int operation) {
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Lists the names in the folder `folder` (a descriptor), "." and ".." left out; none when it cannot be read.
std::optional<std::vector<std::string>> entry_names(int folder) {
  UniqueFd listing(::dup(folder));
  DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr;
  if (entries == nullptr) return std::nullopt;
  listing.release();  // the listing owns it now
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(entries);
  return names;
}

// Removes the files in the folder `folder` (a descriptor) without following links: the engine writes a file and
// its partial form, nothing else is made in there.
void remove_files_in(int folder) {
  auto names = entry_names(folder);
  if (!names) return;
  for (const auto& name : *names)
    ::unlinkat(folder, name.c_str(), 0);
}

// Whether `name` is one that create_download_staging makes: the prefix, then the six letters and digits that
// mkdtemp puts in place of its XXXXXX. A folder of the user's that merely starts alike is the user's.
bool is_staging_name(std::string_view name) {
  if (!name.starts_with(STAGING_PREFIX)) return false;
  name.remove_prefix(STAGING_PREFIX.size());
  return name.size() == 6 && std::ranges::all_of(name, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// Whether `name` is what the engine writes in a staging folder: the staged file, or its partial form while the
// download runs.
bool is_staged_file_name(std::string_view name) {
  return name == STAGED_FILE_NAME || name == std::string(STAGED_FILE_NAME) + std::string(PARTIAL_SUFFIX);
}

// Empties and removes the abandoned staging folder `name` (open as `folder`) in `downloads`, when it holds nothing
// but the staged file's names: a folder with anything else in it is not as the program left it, and stays whole.
bool remove_staging_folder(int downloads, const char* name, int folder) {
  auto names = entry_names(folder);
  if (!names || !std::ranges::all_of(*names, is_staged_file_name)) return false;
  for (const auto& file : *names)
    ::unlinkat(folder, file.c_str(), 0);  // a folder by that name is not unlinked, and the rmdir below fails
  return ::unlinkat(downloads, name, AT_REMOVEDIR) == 0;
}

}  // namespace

Result<DownloadStaging> create_download_staging(const std::filesystem::path& downloads_dir) {
  std::error_code error;
  std::filesystem::create_directories(downloads_dir, error);
  if (error) return fail(system_error_text(error.value()));
  UniqueFd downloads(::open(downloads_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!downloads) return fail(system_error_text(errno));
  // A shared lock on the Downloads folder while the staging folder is made and claimed: a sweep, which holds it
  // exclusively, never sees the new folder before its claim. A sweep holds it for a moment only; should anything
  // hold it longer, or the file system not lock at all, the download goes on unclaimed (a sweep there removes
  // nothing either).
  for (int attempt = 0; attempt < SHARED_LOCK_ATTEMPTS && lock_now(downloads.get(), LOCK_SH) == EWOULDBLOCK; ++attempt)
    ::usleep(10000);
  std::string pattern = (downloads_dir / (std::string(STAGING_PREFIX) + "XXXXXX")).string();
  // mkdtemp makes the folder with mode 0700: nobody else can read the file while it is written.
  if (::mkdtemp(pattern.data()) == nullptr) return fail(system_error_text(errno));
  UniqueFd claim(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (claim) lock_now(claim.get(), LOCK_EX);
  return DownloadStaging{.folder = std::filesystem::path(pattern), .claim = std::move(claim)};
}

int remove_abandoned_download_staging(const std::filesystem::path& downloads_dir) {
  UniqueFd downloads(::open(downloads_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!downloads) return 0;
  // Waits for staging folders being made to be claimed: a copy holds the shared lock only for that moment.
  while (::flock(downloads.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return 0;
  }
  UniqueFd listing(::dup(downloads.get()));
  DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr;
  if (entries == nullptr) return 0;
  listing.release();
  int removed = 0;
  while (const dirent* entry = ::readdir(entries)) {
    std::string_view name = entry->d_name;
    if (!is_staging_name(name)) continue;
    UniqueFd folder(::openat(downloads.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) continue;  // a link, or no folder at all: not ours to touch
    struct stat status{};
    if (::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid()) continue;
    if (lock_now(folder.get(), LOCK_EX) != 0) continue;  // claimed by a running copy, or no locks here
    if (remove_staging_folder(downloads.get(), entry->d_name, folder.get())) ++removed;
  }
  ::closedir(entries);
  return removed;
}

Result<std::filesystem::path> place_download(const std::filesystem::path& staging,
                                             const std::filesystem::path& downloads_dir,
                                             const DownloadNaming& name_of) {
  UniqueFd from_dir(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!from_dir) return fail(system_error_text(errno));
  UniqueFd to_dir(::open(downloads_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!to_dir) return fail(system_error_text(errno));
  const std::string staged(STAGED_FILE_NAME);
  for (unsigned number = 0; number <= MAX_NAME_NUMBER; ++number) {
    std::string candidate = name_of(number);
    int error = rename_without_replacing(from_dir.get(), staged.c_str(), to_dir.get(), candidate.c_str());
    if (error == EEXIST) continue;  // the user has a file of that name: take the next number
    if (error != 0) return fail(system_error_text(error));
    discard_download_staging(staging);
    return downloads_dir / candidate;
  }
  return fail(system_error_text(EEXIST));
}

void discard_download_staging(const std::filesystem::path& staging) {
  UniqueFd folder(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder) remove_files_in(folder.get());
  ::rmdir(staging.c_str());
}

}  // namespace orvanto::os
