#pragma once

#include "gtk/engine.h"

// Spell checking in the pages' text fields (shell/spelling.h chooses the languages).
namespace orvanto::gtk {

// Turns the engine's spell checking on for the languages of the user's locale, Russian and English, as far as
// dictionaries for them are installed (when none is, spell checking stays off), at the first focus of an editable
// element in a window of `content`: a session that never types pays nothing for the dictionaries (several
// megabytes, and a few hundred milliseconds on the main thread when the engine loads them). The dictionaries are
// looked up on a worker thread. The context menu of a misspelt word then offers the dictionaries' suggestions.
// Call it before the web view that uses `content` is made: a script world gets its message handlers when the
// world is made for a page.
void check_spelling_at_first_focus(WebKitUserContentManager* content, WebKitWebContext* context);

}  // namespace orvanto::gtk
