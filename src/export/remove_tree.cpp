#include "export/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/system.h"

namespace orvanto::reports {

namespace {

struct CloseDir {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, CloseDir>;

std::unexpected<std::string> fail_with_error(int error) {
  return fail(platform::system_error_text(error));
}

bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

Status remove_directory_contents(int dir_fd);

// Removes the entry `name` of the open directory `parent_fd`. Directories are opened with O_NOFOLLOW relative to
// their parent, so an entry that is swapped for a link between the type test and the opening is never entered.
Status remove_entry(int parent_fd, const char* name, unsigned char type) {
  bool is_directory = type == DT_DIR;
  if (type == DT_UNKNOWN) {
    struct stat status {};
    if (::fstatat(parent_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Status{} : fail_with_error(errno);
    }
    is_directory = S_ISDIR(status.st_mode);
  }
  if (is_directory) {
    int child = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) return errno == ENOENT ? Status{} : fail_with_error(errno);
    if (auto emptied = remove_directory_contents(child); !emptied) return emptied;
  }
  if (::unlinkat(parent_fd, name, is_directory ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    return fail_with_error(errno);
  }
  return {};
}

// Empties the directory open as `dir_fd`, taking ownership of the descriptor.
Status remove_directory_contents(int dir_fd) {
  DirPtr dir(::fdopendir(dir_fd));
  if (!dir) {
    int error = errno;
    ::close(dir_fd);
    return fail_with_error(error);
  }
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail_with_error(errno);
      return {};
    }
    if (is_dot_entry(entry->d_name)) continue;
    if (auto removed = remove_entry(::dirfd(dir.get()), entry->d_name, entry->d_type); !removed) return removed;
  }
}

}  // namespace

Status remove_tree(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return fail_with_error(errno);
  if (!S_ISDIR(status.st_mode)) {
    if (::unlink(path.c_str()) != 0) return fail_with_error(errno);
    return {};
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail_with_error(errno);
  if (auto emptied = remove_directory_contents(fd); !emptied) return emptied;
  if (::rmdir(path.c_str()) != 0) return fail_with_error(errno);
  return {};
}

}  // namespace orvanto::reports
