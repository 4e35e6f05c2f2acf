#include "export/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "base/unique_fd.h"
#include "base/write_all.h"
#include "export/remove_tree.h"
#include "export/texts.h"
#include "os/file_system.h"
#include "os/system.h"

namespace orvanto::reports {

namespace {

std::unexpected<std::string> fail_with_error(int error) {
  return fail(os::system_error_text(error));
}

std::unexpected<std::string> fail_with_errno() {
  return fail_with_error(errno);
}

std::unexpected<std::string> fail_with(std::string_view text) {
  return fail(std::string(text));
}

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FolderIdentity identity_of(const struct stat& status) {
  return {.device = static_cast<std::uint64_t>(status.st_dev), .inode = static_cast<std::uint64_t>(status.st_ino)};
}

// Opens the Desktop's "Orvanto Studio" folder for the life of an export. Only the folder itself must not be a
// link; the folders above it (the Desktop, the home folder) may be, as users arrange them.
Result<UniqueFd> open_desktop_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), FOLDER_FLAGS));
  if (fd) return fd;
  int error = errno;
  struct stat status{};
  // O_NOFOLLOW with O_DIRECTORY meets a link with ENOTDIR, without O_DIRECTORY with ELOOP.
  if ((error == ELOOP || error == ENOTDIR) && ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    return fail_with(texts::DESKTOP_FOLDER_IS_LINK);
  }
  return fail_with_error(error);
}

// Opens the folder `name` inside the open folder `parent`, creating it when nothing has that name. Anything but
// a real folder is refused: a symbolic link, even to a folder, could lead the export out of its folder. A link
// that leads nowhere is reported with the error that creating the folder meets (EEXIST).
Result<UniqueFd> open_real_folder(int parent, const char* name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    UniqueFd fd(::openat(parent, name, FOLDER_FLAGS));
    if (fd) return fd;
    int error = errno;
    struct stat status{};
    if (error == ENOENT || ((error == ELOOP || error == ENOTDIR) && ::fstatat(parent, name, &status, 0) != 0)) {
      if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return fail_with_errno();
      if (error != ENOENT) return fail_with_error(EEXIST);  // the dangling link is still there
      continue;                                             // created, or made by another meanwhile
    }
    if (error == ELOOP || error == ENOTDIR) return fail_with(texts::PATH_CROSSES_LINK);
    return fail_with_error(error);
  }
  return fail_with_error(ENOENT);  // created and removed again, over and over
}

// Reopens the pending export's hidden folder inside its Desktop folder. Anything but the very folder that the
// start made is refused: had another process moved it away and left a link or another folder under its name,
// a piece would go there and a commit would save it.
Result<UniqueFd> open_temp_folder(const PendingExport& pending) {
  const std::filesystem::path name = pending.temp_dir.filename();
  UniqueFd fd(::openat(pending.desktop_folder->get(), name.c_str(), FOLDER_FLAGS));
  if (!fd) {
    if (errno == ELOOP || errno == ENOTDIR) return fail_with(texts::FILE_CHANGED);
    return fail_with_errno();
  }
  struct stat status{};
  if (::fstat(fd.get(), &status) != 0) return fail_with_errno();
  if (identity_of(status) != pending.temp_identity) return fail_with(texts::FILE_CHANGED);
  return fd;
}

// An open piece's file and its size before the piece, to which a failed piece cuts it back.
struct OpenPiece {
  UniqueFd fd;
  off_t size_before = 0;
};

Result<OpenPiece> open_piece(int folder, const char* name, PieceMode mode) {
  if (mode == PieceMode::Create) {
    // O_EXCL also refuses a symbolic link of that name, dangling or not.
    UniqueFd fd(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return fail_with_errno();
    return OpenPiece{.fd = std::move(fd), .size_before = 0};
  }
  struct stat status{};
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return fail_with_errno();
  if (!S_ISREG(status.st_mode)) return fail_with(texts::FILE_CHANGED);
  // Should the file be swapped after the look, a link fails with ELOOP, a folder with EISDIR and a FIFO without a
  // reader with ENXIO (O_NONBLOCK: the open never waits for one); a FIFO with a reader is caught by the fstat.
  UniqueFd fd(::openat(folder, name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return fail_with(texts::FILE_CHANGED);
    return fail_with_errno();
  }
  if (::fstat(fd.get(), &status) != 0) return fail_with_errno();
  if (!S_ISREG(status.st_mode)) return fail_with(texts::FILE_CHANGED);
  return OpenPiece{.fd = std::move(fd), .size_before = status.st_size};
}

// Puts the file back as it was before a piece that failed part-way, so that the page can send the piece again
// without doubling data: a created file goes (unless something else has taken its name meanwhile), an appended
// one is cut back to its old size. Best effort: the piece's own error is what the page hears.
void undo_piece(int folder, const char* name, const OpenPiece& piece, PieceMode mode) {
  if (mode == PieceMode::Append) {
    while (::ftruncate(piece.fd.get(), piece.size_before) != 0 && errno == EINTR) {
    }
    return;
  }
  struct stat opened{};
  struct stat named{};
  if (::fstat(piece.fd.get(), &opened) != 0) return;
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) ::unlinkat(folder, name, 0);
}

Status write_bytes(int fd, std::span<const std::uint8_t> bytes) {
  auto written = write_all(fd, bytes);
  if (written.has_value()) return {};
  if (written.error() == 0) return fail_with(texts::WRITE_ZERO);
  return fail_with_error(written.error());
}

// Deletes the pending export's temporary folder, never following a symbolic link, and forgets the export. The
// export always ends, even when part of the folder could not be deleted: the page has given up on it, and an
// export that could be neither saved nor cancelled would stay pending for the rest of the run. What is
// left stays on disk like the folder of an export that was never finished.
Status end_pending(Exports::Access& access, std::string_view id) {
  const PendingExport* pending = access.find(id);
  const std::filesystem::path temp_name = pending->temp_dir.filename();
  auto removed = remove_tree_at(pending->desktop_folder->get(), temp_name.c_str());
  access.remove(id);
  return removed;
}

}  // namespace

bool validate_relative_path(std::string_view file) {
  if (file.empty() || file.size() > MAX_RELATIVE_PATH_BYTES) return false;
  if (file.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  size_t start = 0;
  for (size_t parts = 1; parts <= MAX_RELATIVE_PATH_DEPTH; ++parts) {
    size_t end = file.find('/', start);
    std::string_view part = file.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
  return false;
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

Result<bool> prepare_export(Exports& exports, std::string_view id, const std::filesystem::path& final_dir,
                            std::uint64_t page) {
  auto desktop_folder = open_desktop_folder(final_dir.parent_path());
  if (!desktop_folder) return fail(std::move(desktop_folder.error()));
  const std::filesystem::path final_name = final_dir.filename();
  // Whatever makes this first look fail (a missing folder, a dangling link, a denied search) counts as absent.
  struct stat status{};
  if (::fstatat(desktop_folder->get(), final_name.c_str(), &status, 0) == 0) {
    if (::fstatat(desktop_folder->get(), final_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail_with_errno();
    }
    if (S_ISDIR(status.st_mode)) return false;
    return fail_with(texts::DESTINATION_TAKEN);
  }

  if (::fstat(desktop_folder->get(), &status) != 0) return fail_with_errno();
  const FolderIdentity desktop_identity = identity_of(status);

  auto access = exports.lock();
  if (!access) return fail(std::move(access.error()));
  if (access->contains(id)) return fail_with(texts::ALREADY_PENDING);
  auto name = temporary_folder_name(id, std::chrono::system_clock::now());
  if (!name) return fail(std::move(name.error()));
  // One descriptor for the folder, however many exports are pending in it: this one is closed again when
  // another export holds the same folder open.
  std::shared_ptr<const UniqueFd> shared = access->held_folder(desktop_identity);
  if (!shared) shared = std::make_shared<const UniqueFd>(std::move(*desktop_folder));
  const int folder = shared->get();
  // The folder is created last, so that no failing start leaves one behind. It is private: other users have no
  // business in a report before it is saved.
  if (::mkdirat(folder, name->c_str(), 0700) != 0) return fail_with_errno();
  if (::fstatat(folder, name->c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    int error = errno;
    ::unlinkat(folder, name->c_str(), AT_REMOVEDIR);
    return fail_with_error(error);
  }
  // Replaced in the instant since it was made: not the export's folder, and not the export's to delete.
  if (!S_ISDIR(status.st_mode)) return fail_with(texts::FILE_CHANGED);
  access->insert(std::string(id), PendingExport{.temp_dir = final_dir.parent_path() / *name,
                                                .final_dir = final_dir,
                                                .page = page,
                                                .desktop_folder = std::move(shared),
                                                .desktop_identity = desktop_identity,
                                                .temp_identity = identity_of(status)});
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

  // Folders of the path, outermost first, each opened inside the one before; the last component names the file.
  auto temp_folder = open_temp_folder(*pending);
  if (!temp_folder) return fail(std::move(temp_folder.error()));
  UniqueFd opened_folder;
  int folder = temp_folder->get();
  size_t start = 0;
  for (size_t slash = file.find('/'); slash != std::string_view::npos; slash = file.find('/', start)) {
    auto next = open_real_folder(folder, std::string(file.substr(start, slash - start)).c_str());
    if (!next) return fail(std::move(next.error()));
    opened_folder = std::move(*next);
    folder = opened_folder.get();
    start = slash + 1;
  }
  const std::string name(file.substr(start));
  auto piece = open_piece(folder, name.c_str(), mode);
  if (!piece) return fail(std::move(piece.error()));
  // No fsync: durability is left to the file system.
  auto written = write_bytes(piece->fd.get(), bytes);
  if (!written) undo_piece(folder, name.c_str(), *piece, mode);
  return written;
}

Status commit_export(Exports& exports, std::string_view id) {
  auto access = exports.lock();
  if (!access) return fail(std::move(access.error()));
  const PendingExport* pending = access->find(id);
  if (pending == nullptr) return fail_with(texts::NOT_STARTED);
  const int desktop_folder = pending->desktop_folder->get();
  const std::filesystem::path temp_name = pending->temp_dir.filename();
  const std::filesystem::path final_name = pending->final_dir.filename();
  struct stat status{};
  if (::fstatat(desktop_folder, final_name.c_str(), &status, 0) == 0) return fail_with(texts::DESTINATION_TAKEN);
  // The rename goes by name, so the name must still hold the folder that the pieces went into: had another
  // process moved it away and left a link or another folder there, the rename would save that instead.
  auto temp_folder = open_temp_folder(*pending);
  if (!temp_folder) return fail(std::move(temp_folder.error()));
  // The first look at the final name only gives the usual answer early; this rename is what refuses an occupied
  // name, with no moment in between at which a folder made there could be replaced.
  int error = os::rename_without_replacing(desktop_folder, temp_name.c_str(), desktop_folder, final_name.c_str());
  if (error == EEXIST) return fail_with(texts::DESTINATION_TAKEN);
  if (error != 0) return fail_with_error(error);
  // Private while it is written, the saved folder gets the mode of any folder the user makes: 0777 less the
  // creation mask. Only now: a commit that fails leaves the export pending, and its files must stay private
  // until it is saved. The descriptor still holds the folder under its new name. Where the mask cannot be read
  // or the mode cannot be changed, the saved folder stays private: the report is saved all the same.
  if (auto mask = os::creation_mask()) ::fchmod(temp_folder->get(), 0777 & ~*mask);
  access->remove(id);
  return {};
}

Status cancel_export(Exports& exports, std::string_view id) {
  auto access = exports.lock();
  if (!access) return fail(std::move(access.error()));
  if (!access->contains(id)) return fail_with(texts::NOT_STARTED);
  return end_pending(*access, id);
}

Status cancel_exports_of_page(Exports& exports, std::uint64_t page) {
  auto access = exports.lock();
  if (!access) return fail(std::move(access.error()));
  Status result;
  for (const auto& id : access->started_by(page)) {
    auto removed = end_pending(*access, id);
    if (!removed && result) result = std::move(removed);
  }
  return result;
}

Status open_export_folder(platform::App& app, const std::filesystem::path& final_dir) {
  struct stat status{};
  if (::lstat(final_dir.c_str(), &status) != 0) return fail_with_errno();
  if (!S_ISDIR(status.st_mode)) return fail_with(texts::FOLDER_NOT_SAVED);
  // The page asks through a command, which carries no user gesture: capped as a page's openings are.
  return app.open_external(platform::ExternalTarget::Folder, final_dir.native(), platform::Gesture::Script);
}

}  // namespace orvanto::reports
