#include "platform/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace orvanto::platform {

std::optional<std::string> read_small_file(const std::filesystem::path& file, size_t limit) {
  // O_NONBLOCK keeps a FIFO without a writer from stalling the open; the type test below then refuses it.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat info {};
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
#if defined(__linux__)
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  // File systems that cannot refuse atomically (some network and FUSE ones) answer EINVAL. There the closest
  // that can be done is to look first; the window between the look and the rename stays open.
  if (errno != EINVAL) return errno;
  struct stat status {};
  if (::fstatat(to_dir, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
#elif defined(__APPLE__)
  return ::renameatx_np(from_dir, from, to_dir, to, RENAME_EXCL) == 0 ? 0 : errno;
#else
#error "rename_without_replacing needs a rename that refuses to replace on this system"
#endif
}

}  // namespace orvanto::platform
