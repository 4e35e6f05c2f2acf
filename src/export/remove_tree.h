#pragma once

#include <filesystem>

#include "base/result.h"

namespace orvanto::reports {

// Deletes `path` with everything inside it without ever following a symbolic link: a link, at the top or
// anywhere inside, is removed as an entry. Fails with the system error text of the first failure; what was
// deleted by then stays deleted. Entries that vanish while the tree is being deleted count as deleted.
Status remove_tree(const std::filesystem::path& path);

}  // namespace orvanto::reports
