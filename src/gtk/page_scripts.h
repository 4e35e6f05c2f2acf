#pragma once

#include <string_view>

// The scripts that the window's parts put into the page's documents, each in a script world of its own that page
// scripts cannot reach, and each posting only to its part's message handler. They are the JavaScript files beside
// this header, embedded by the build (embed_scripts); each file says what it reports and when.
namespace orvanto::gtk {

// first_look_paint.js: the first look's "the page has painted" (orvantoFirstLook).
extern const std::string_view FIRST_LOOK_PAINT_SCRIPT;
// spelling_focus.js: the first focus of an editable element (orvantoSpelling).
extern const std::string_view SPELLING_FOCUS_SCRIPT;
// pressed_frame.js: the origin of the frame that the user pressed a key or button in (orvantoPressedFrame).
extern const std::string_view PRESSED_FRAME_SCRIPT;
// frame_origin.js: each document of the page, its origin, and when it leaves or comes back (orvantoFrame).
extern const std::string_view FRAME_ORIGIN_SCRIPT;

}  // namespace orvanto::gtk
