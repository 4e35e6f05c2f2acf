#pragma once

#include <webkit2/webkit2.h>

// Spell checking in the pages' text fields (shell/spelling.h chooses the languages).
namespace orvanto::gtk {

// Turns the engine's spell checking on, once the view's first page has loaded, for the languages of the user's
// locale, Russian and English, as far as dictionaries for them are installed; when none is, spell checking stays
// off. The context menu of a misspelt word then offers the dictionaries' suggestions. Loading a dictionary takes
// the engine a few hundred milliseconds on the main thread, which would hold up the studio's first paint;
// after the load it is paid once, and the dictionaries are looked up on a worker thread.
void check_spelling_after_first_load(WebKitWebView* view);

}  // namespace orvanto::gtk
