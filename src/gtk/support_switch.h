#pragma once

#include "gtk/engine.h"

// The support switch: ORVANTO_STUDIO_INSPECTOR=1 in the environment turns on the web inspector and sends the
// pages' console to standard error, so that a user can show support what the page did.
namespace orvanto::gtk {

// Whether the support switch ORVANTO_STUDIO_INSPECTOR=1 is set in the environment.
bool inspector_switch_on();

// With the support switch: the engine writes the pages' console messages to its standard output, which from
// here on is the program's standard error. Call before the first web process starts.
void send_console_to_standard_error(WebKitSettings* settings);

}  // namespace orvanto::gtk
