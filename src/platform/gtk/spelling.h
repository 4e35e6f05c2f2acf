#pragma once

#include <webkit2/webkit2.h>

// Spell checking in the pages' text fields (shell/spelling.h chooses the languages).
namespace orvanto::platform::gtk {

// Turns the engine's spell checking on for the languages of the user's locale, Russian and English, as far as
// dictionaries for them are installed; when none is, spell checking stays off. The context menu of a misspelt
// word then offers the dictionaries' suggestions.
void check_spelling(WebKitWebContext* context);

}  // namespace orvanto::platform::gtk
