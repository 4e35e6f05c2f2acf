#include "os/download_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/unique_fd.h"
#include "os/file_system.h"
#include "os/system.h"

namespace orvanto::os {

namespace {

// Numbered names tried before giving up: far more than anyone keeps of one file, few enough to end quickly.
constexpr unsigned MAX_NAME_NUMBER = 9999;

constexpr std::string_view STAGING_PREFIX = ".orvanto-download-";

}  // namespace

Result<std::filesystem::path> create_download_staging(const std::filesystem::path& downloads_dir) {
  std::error_code error;
  std::filesystem::create_directories(downloads_dir, error);
  if (error) return fail(system_error_text(error.value()));
  std::string pattern = (downloads_dir / (std::string(STAGING_PREFIX) + "XXXXXX")).string();
  // mkdtemp makes the folder with mode 0700: nobody else can read the file while it is written.
  if (::mkdtemp(pattern.data()) == nullptr) return fail(system_error_text(errno));
  return std::filesystem::path(pattern);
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
  if (folder) {
    // The engine writes a file and its partial form beside it; nothing else is made in here.
    UniqueFd listing(::dup(folder.get()));
    DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr;
    if (entries != nullptr) {
      listing.release();  // the listing owns it now
      while (const dirent* entry = ::readdir(entries)) {
        std::string_view entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        ::unlinkat(folder.get(), entry->d_name, 0);
      }
      ::closedir(entries);
    }
  }
  ::rmdir(staging.c_str());
}

}  // namespace orvanto::os
