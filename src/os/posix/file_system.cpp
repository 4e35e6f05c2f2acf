#include "os/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "base/unique_fd.h"
#include "os/system.h"

namespace orvanto::os {

std::optional<std::string> read_small_file(const std::filesystem::path& file, size_t limit) {
  // O_NONBLOCK keeps a FIFO without a writer from stalling the open; the type test below then refuses it.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > limit) return std::nullopt;
  // The size is only a hint: the file may grow while it is read, so one byte past the limit tells the too
  // large file apart from one of exactly `limit` bytes.
  std::string text(limit + 1, '\0');
  size_t length = 0;
  while (length < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + length, text.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  if (length > limit) return std::nullopt;
  text.resize(length);
  return text;
}

int rename_without_replacing(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  // File systems that cannot refuse atomically (some network and FUSE ones) answer EINVAL. There the closest
  // that can be done is to look first; the window between the look and the rename stays open.
  if (errno != EINVAL) return errno;
  struct stat status{};
  if (::fstatat(to_dir, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
}

Result<UniqueFd> open_private_folder(const std::filesystem::path& folder) {
  constexpr mode_t PRIVATE = 0700;
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return fail(system_error_text(error.value()));
  if (::mkdir(folder.c_str(), PRIVATE) != 0 && errno != EEXIST) return fail(system_error_text(errno));
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail(system_error_text(errno));
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return fail(system_error_text(errno));
  if ((info.st_mode & 07777) != PRIVATE && ::fchmod(fd.get(), PRIVATE) != 0) return fail(system_error_text(errno));
  return fd;
}

std::optional<mode_t> creation_mask() {
  // "Umask:\t0022" in the process's status (Linux 4.7 and later).
  auto status = read_small_file("/proc/self/status", 64 * 1024);
  if (!status) return std::nullopt;
  constexpr std::string_view KEY = "\nUmask:";
  std::size_t at = status->find(KEY);
  if (at == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(*status).substr(at + KEY.size());
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  unsigned mask = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), mask, 8);
  if (error != std::errc() || end == rest.data() || mask > 0777) return std::nullopt;
  return static_cast<mode_t>(mask);
}

}  // namespace orvanto::os
