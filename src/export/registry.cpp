#include "export/registry.h"

#include <exception>

#include "export/texts.h"

namespace orvanto::reports {

Exports::Access::Access(Exports& exports, std::unique_lock<std::mutex> lock)
    : m_exports(&exports), m_lock(std::move(lock)), m_uncaught_at_start(std::uncaught_exceptions()) {}

Exports::Access::~Access() {
  // More exceptions in flight than when the access began means that one is leaving the command right now, maybe
  // half-way through a change of the map or the disk: later commands must not trust the registry.
  if (m_lock.owns_lock() && std::uncaught_exceptions() > m_uncaught_at_start) m_exports->m_damaged = true;
}

const PendingExport* Exports::Access::find(std::string_view id) const {
  auto it = m_exports->m_pending.find(id);
  return it == m_exports->m_pending.end() ? nullptr : &it->second;
}

void Exports::Access::insert(std::string id, PendingExport pending) {
  m_exports->m_pending.insert_or_assign(std::move(id), std::move(pending));
}

void Exports::Access::remove(std::string_view id) {
  auto it = m_exports->m_pending.find(id);
  if (it != m_exports->m_pending.end()) m_exports->m_pending.erase(it);
}

std::shared_ptr<const UniqueFd> Exports::Access::held_folder(const FolderIdentity& identity) const {
  for (const auto& [id, pending] : m_exports->m_pending) {
    if (pending.desktop_identity == identity) return pending.desktop_folder;
  }
  return nullptr;
}

std::vector<std::string> Exports::Access::started_by(std::uint64_t page) const {
  std::vector<std::string> ids;
  for (const auto& [id, pending] : m_exports->m_pending) {
    if (pending.page == page) ids.push_back(id);
  }
  return ids;
}

Result<Exports::Access> Exports::lock() {
  std::unique_lock lock(m_mutex);
  if (m_damaged) return fail(std::string(texts::POISONED_LOCK));
  return Access(*this, std::move(lock));
}

}  // namespace orvanto::reports
