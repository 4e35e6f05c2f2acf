#include "export/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "os/system.h"

namespace orvanto::reports {

namespace {

// Folders below the top that keep their descriptor while the walk is inside them. Deeper ones are left through
// ".." and so need none, so a tree of any depth costs at most this many descriptors plus three.
constexpr size_t KEPT_LEVELS = 16;

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct CloseDir {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, CloseDir>;

std::unexpected<std::string> fail_with_error(int error) {
  return fail(os::system_error_text(error));
}

bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Deletes every entry of the open folder `folder` that is not a folder, until it meets a folder, whose name it
// returns; none once the folder is empty. Links of any kind are entries like files.
Result<std::optional<std::string>> remove_files_until_a_folder(int folder) {
  // A descriptor of its own, so that the listing starts at the beginning whatever read the folder before.
  int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return fail_with_error(errno);
  DirPtr listing(::fdopendir(listing_fd));
  if (!listing) {
    int error = errno;
    ::close(listing_fd);
    return fail_with_error(error);
  }
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return fail_with_error(errno);
      return std::nullopt;
    }
    if (is_dot_entry(entry->d_name)) continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status{};
      if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return fail_with_error(errno);
      }
      is_folder = S_ISDIR(status.st_mode);
    }
    if (is_folder) return std::string(entry->d_name);
    if (::unlinkat(folder, entry->d_name, 0) != 0 && errno != ENOENT) {
      if (errno == EISDIR) return std::string(entry->d_name);  // turned into a folder meanwhile
      return fail_with_error(errno);
    }
  }
}

// The folders from the top of the tree down to the one being emptied, walked without recursion.
class FolderWalk {
 public:
  explicit FolderWalk(int top) : m_top(top) {}

  int current() const {
    if (m_levels.empty()) return m_top;
    return m_levels.size() <= KEPT_LEVELS ? m_kept.back().get() : m_deep.get();
  }
  bool at_top() const { return m_levels.empty(); }

  // Enters the subfolder `name` of the current folder. ENOENT, ELOOP and ENOTDIR mean that it is gone or is a
  // folder no longer; the caller looks again.
  int enter(const std::string& name) {
    UniqueFd child(::openat(current(), name.c_str(), FOLDER_FLAGS));
    if (!child) return errno;
    struct stat status{};
    if (::fstat(child.get(), &status) != 0) return errno;
    m_levels.push_back({.name = name, .device = status.st_dev, .inode = status.st_ino});
    if (m_levels.size() <= KEPT_LEVELS) {
      m_kept.push_back(std::move(child));
    } else {
      m_deep = std::move(child);
    }
    return 0;
  }

  // Goes back up to the parent of the current folder and returns the current folder's name.
  Result<std::string> leave() {
    std::string name = std::move(m_levels.back().name);
    m_levels.pop_back();
    if (m_kept.size() > m_levels.size()) m_kept.pop_back();
    if (m_levels.size() <= KEPT_LEVELS) {
      m_deep.reset();
      return name;
    }
    // Deeper than the kept folders: up through "..", which is no link, as long as it is still the folder that
    // was entered; after a move inside the tree, down again by name from the deepest kept folder.
    UniqueFd parent(::openat(m_deep.get(), "..", FOLDER_FLAGS));
    struct stat status{};
    const Level& expected = m_levels.back();
    m_deep.reset();
    if (parent && ::fstat(parent.get(), &status) == 0 && status.st_dev == expected.device &&
        status.st_ino == expected.inode) {
      m_deep = std::move(parent);
      return name;
    }
    UniqueFd cursor;
    for (size_t level = KEPT_LEVELS; level < m_levels.size(); ++level) {
      int from = cursor ? cursor.get() : m_kept.back().get();
      UniqueFd next(::openat(from, m_levels[level].name.c_str(), FOLDER_FLAGS));
      if (!next) return fail_with_error(errno);
      cursor = std::move(next);
    }
    m_deep = std::move(cursor);
    return name;
  }

 private:
  struct Level {
    std::string name;
    dev_t device;
    ino_t inode;
  };

  int m_top;
  std::vector<Level> m_levels;   // m_levels[i] is the folder at depth i + 1
  std::vector<UniqueFd> m_kept;  // descriptors of the first KEPT_LEVELS of them
  UniqueFd m_deep;               // the current folder, when it is deeper than those
};

// Empties the open folder `top`.
Status remove_contents(int top) {
  FolderWalk walk(top);
  while (true) {
    auto folder = remove_files_until_a_folder(walk.current());
    if (!folder) return fail(std::move(folder.error()));
    if (*folder) {
      int error = walk.enter(**folder);
      if (error != 0 && error != ENOENT && error != ELOOP && error != ENOTDIR) return fail_with_error(error);
      continue;
    }
    if (walk.at_top()) return {};
    auto emptied = walk.leave();
    if (!emptied) return fail(std::move(emptied.error()));
    if (::unlinkat(walk.current(), emptied->c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return fail_with_error(errno);
    }
  }
}

}  // namespace

Status remove_tree_at(int parent_fd, const char* name) {
  struct stat status{};
  if (::fstatat(parent_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return fail_with_error(errno);
  if (!S_ISDIR(status.st_mode)) {
    if (::unlinkat(parent_fd, name, 0) != 0) return fail_with_error(errno);
    return {};
  }
  {
    UniqueFd top(::openat(parent_fd, name, FOLDER_FLAGS));
    if (!top) return fail_with_error(errno);
    if (auto emptied = remove_contents(top.get()); !emptied) return emptied;
  }
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return fail_with_error(errno);
  return {};
}

}  // namespace orvanto::reports
