#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace orvanto::reports {

// Which folder a descriptor or a name holds: its device and inode numbers.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// One started, unfinished export: the hidden folder that its pieces go into and the folder that it becomes when
// committed, as absolute paths exactly as formed, never normalised. The Desktop's "Orvanto Studio" folder stays
// open for the life of the export, and every later step works relative to it: whatever another process moves or
// links in place of that folder cannot redirect a write, a commit or a cancel. Its descriptor is shared by every
// pending export in the same folder, so pending exports hold one descriptor however many there are (one more
// only for each time the folder itself is replaced while exports are pending). The hidden folder is reopened by
// name at each step, never through a link, and must still be the folder that the start made.
struct PendingExport {
  std::filesystem::path temp_dir;
  std::filesystem::path final_dir;
  // The life of the page process that started the export (see `BridgeCall::page`): when that process dies, the
  // page that comes back knows nothing of the export, so it is cancelled.
  std::uint64_t page = 0;
  std::shared_ptr<const UniqueFd> desktop_folder{};  // the parent of both folders
  FolderIdentity desktop_identity{};
  FolderIdentity temp_identity{};
};

// The pending exports of this run, keyed by the export identifier exactly as the page sent it (so identifiers
// that differ only in letter case are different keys). One lock guards the map; the export commands hold it for
// their whole registry and file-system work. Lives in memory only: a new registry knows no exports.
class Exports {
 public:
  // Exclusive access to the map for the length of one command. If an exception leaves the command while the
  // access is alive, the registry is marked damaged for the rest of the run.
  class Access {
   public:
    Access(Access&& other) noexcept = default;
    Access& operator=(Access&&) = delete;
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access();

    // The entry for `id`, or nullptr. The pointer is valid while this access lives and the entry is not removed.
    const PendingExport* find(std::string_view id) const;
    bool contains(std::string_view id) const { return find(id) != nullptr; }
    // Adds the entry; an older entry for the same key is replaced.
    void insert(std::string id, PendingExport pending);
    void remove(std::string_view id);
    // The descriptor that pending exports already hold for the folder `identity`, or nullptr.
    std::shared_ptr<const UniqueFd> held_folder(const FolderIdentity& identity) const;
    // The identifiers of the exports that the page process life `page` started.
    std::vector<std::string> started_by(std::uint64_t page) const;

   private:
    friend class Exports;
    Access(Exports& exports, std::unique_lock<std::mutex> lock);

    Exports* m_exports;
    std::unique_lock<std::mutex> m_lock;
    int m_uncaught_at_start;
  };

  Exports() = default;
  Exports(const Exports&) = delete;
  Exports& operator=(const Exports&) = delete;

  // Takes the lock. On a damaged registry the lock is released again at once and the call fails with
  // "poisoned lock: another task failed inside".
  Result<Access> lock();

 private:
  // Transparent hashing, so that lookups by string_view need no temporary string.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  std::mutex m_mutex;
  bool m_damaged = false;                                                           // guarded by m_mutex
  std::unordered_map<std::string, PendingExport, Hash, std::equal_to<>> m_pending;  // guarded by m_mutex
};

}  // namespace orvanto::reports
