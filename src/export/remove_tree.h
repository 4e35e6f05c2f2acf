#pragma once

#include "base/result.h"

namespace orvanto::reports {

// Deletes the entry `name` of the open folder `parent_fd` with everything inside it, without ever following a
// symbolic link: a link, at the top or anywhere inside, is removed as an entry. Every step works relative to a
// folder already open, and the number of descriptors that it holds at once is bounded however deep the tree
// is. Fails with the system error text of the first failure; what was deleted by then stays deleted. Entries
// that vanish while the tree is being deleted count as deleted.
Status remove_tree_at(int parent_fd, const char* name);

}  // namespace orvanto::reports
