#include "export/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/unique_fd.h"
#include "export/remove_tree.h"
#include "export/texts.h"
#include "orvanto/config.h"
#include "platform/system.h"

namespace orvanto::reports {

namespace {

std::filesystem::path& opener_override() {
  static std::filesystem::path opener;
  return opener;
}

std::unexpected<std::string> fail_with_errno() {
  return fail(platform::system_error_text(errno));
}

std::unexpected<std::string> fail_with(std::string_view text) {
  return fail(std::string(text));
}

// Creates the folder `cursor` when nothing is there (a dangling link makes the creation fail with EEXIST), then
// insists on a real directory: a symbolic link, even to a folder, could lead the export out of its folder.
Status ensure_real_folder(const std::filesystem::path& cursor) {
  struct stat status {};
  if (::stat(cursor.c_str(), &status) != 0 && ::mkdir(cursor.c_str(), 0777) != 0) return fail_with_errno();
  if (::lstat(cursor.c_str(), &status) != 0) return fail_with_errno();
  if (!S_ISDIR(status.st_mode)) return fail_with(texts::PATH_CROSSES_LINK);
  return {};
}

Result<UniqueFd> open_piece(const std::filesystem::path& target, PieceMode mode) {
  if (mode == PieceMode::Create) {
    // O_EXCL also refuses a symbolic link of that name, dangling or not.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail_with_errno();
    return UniqueFd(fd);
  }
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) return fail_with_errno();
  if (!S_ISREG(status.st_mode)) return fail_with(texts::FILE_CHANGED);
  int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return fail_with_errno();
  return UniqueFd(fd);
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail_with_errno();
    }
    if (written == 0) return fail_with(texts::WRITE_ZERO);
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return {};
}

}  // namespace

bool validate_relative_path(std::string_view file) {
  if (file.empty()) return false;
  if (file.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    size_t end = file.find('/', start);
    std::string_view part = file.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

Result<std::string> temporary_folder_name(std::string_view id, std::chrono::system_clock::time_point now) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  if (nanos < 0) return fail_with(texts::CLOCK_BEFORE_EPOCH);
  std::string name = ".orvanto-";
  name.append(id);
  name.push_back('-');
  name.append(std::to_string(nanos));
  return name;
}

Result<bool> prepare_export(Exports& exports, std::string_view id, const std::filesystem::path& final_dir) {
  // Whatever makes this first look fail (a missing folder, a dangling link, a denied search) counts as absent.
  struct stat status {};
  if (::stat(final_dir.c_str(), &status) == 0) {
    if (::lstat(final_dir.c_str(), &status) != 0) return fail_with_errno();
    if (S_ISDIR(status.st_mode)) return false;
    return fail_with(texts::DESTINATION_TAKEN);
  }

  auto access = exports.lock();
  if (!access) return fail(std::move(access.error()));
  if (access->contains(id)) return fail_with(texts::ALREADY_PENDING);
  auto name = temporary_folder_name(id, std::chrono::system_clock::now());
  if (!name) return fail(std::move(name.error()));
  std::filesystem::path temp_dir = final_dir.parent_path() / *name;
  // The folder is created last, so that no failing start leaves one behind.
  if (::mkdir(temp_dir.c_str(), 0777) != 0) return fail_with_errno();
  access->insert(std::string(id), PendingExport{.temp_dir = std::move(temp_dir), .final_dir = final_dir});
  return true;
}

Status write_export_piece(Exports& exports, std::string_view id, std::string_view file,
                          std::span<const std::uint8_t> bytes, PieceMode mode) {
  if (bytes.size() > MAX_PIECE_SIZE) return fail_with(texts::PIECE_TOO_LARGE);
  if (!validate_relative_path(file)) return fail_with(texts::INVALID_FILE_PATH);

  auto access = exports.lock();
  if (!access) return fail(std::move(access.error()));
  const PendingExport* pending = access->find(id);
  if (pending == nullptr) return fail_with(texts::NOT_STARTED);

  // Folders of the path, outermost first; the last component names the file.
  std::filesystem::path cursor = pending->temp_dir;
  for (size_t slash = file.find('/'), start = 0; slash != std::string_view::npos;
       start = slash + 1, slash = file.find('/', start)) {
    cursor /= file.substr(start, slash - start);
    if (auto folder = ensure_real_folder(cursor); !folder) return folder;
  }
  std::filesystem::path target = pending->temp_dir / file;
  auto fd = open_piece(target, mode);
  if (!fd) return fail(std::move(fd.error()));
  // No fsync: durability is left to the file system.
  return write_all(fd->get(), bytes);
}

Status commit_export(Exports& exports, std::string_view id) {
  auto access = exports.lock();
  if (!access) return fail(std::move(access.error()));
  const PendingExport* pending = access->find(id);
  if (pending == nullptr) return fail_with(texts::NOT_STARTED);
  struct stat status {};
  if (::stat(pending->final_dir.c_str(), &status) == 0) return fail_with(texts::DESTINATION_TAKEN);
  if (::rename(pending->temp_dir.c_str(), pending->final_dir.c_str()) != 0) return fail_with_errno();
  access->remove(id);
  return {};
}

Status cancel_export(Exports& exports, std::string_view id) {
  auto access = exports.lock();
  if (!access) return fail(std::move(access.error()));
  const PendingExport* pending = access->find(id);
  if (pending == nullptr) return fail_with(texts::NOT_STARTED);
  if (auto removed = remove_tree(pending->temp_dir); !removed) return removed;
  access->remove(id);
  return {};
}

Status open_export_folder(const std::filesystem::path& final_dir) {
  struct stat status {};
  if (::lstat(final_dir.c_str(), &status) != 0) return fail_with_errno();
  if (!S_ISDIR(status.st_mode)) return fail_with(texts::FOLDER_NOT_SAVED);
  const auto& override_path = opener_override();
  std::filesystem::path opener = override_path.empty() ? std::filesystem::path(config::OPENER) : override_path;
  return platform::spawn_detached(opener, final_dir.native());
}

void set_opener_for_testing(std::filesystem::path opener) {
  opener_override() = std::move(opener);
}

}  // namespace orvanto::reports
