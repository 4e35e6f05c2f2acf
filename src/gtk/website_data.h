#pragma once

#include "gtk/compat.h"

// Where the web engine keeps the studio's website data (cookies with the login, local storage, IndexedDB) and its
// cache, and who may read them.
namespace orvanto::gtk {

// A session (compat::EngineSession) whose data and cache live in "orvanto-studio" below the user's XDG data and cache
// folders, each made private (0700) before the engine first writes there, so that no other account reaches what the
// engine puts inside, whatever the modes of its own files. A folder that cannot be made private is said once on
// standard error and used all the same. Without a home folder to put them in, the data last for this run only.
compat::EngineSession* new_website_session();

}  // namespace orvanto::gtk
