#pragma once

#include "shell/sandbox.h"

// Applies the sandbox decisions that depend on the environment and the display.
namespace orvanto::gtk {

// Names the display's and the session bus's sockets so that the engine's launcher binds the ones that the program
// uses (`shell::reach_launcher_sockets`), and says on standard error what it changed. Call it first, while the
// program has one thread and before GTK reads the environment.
void reach_launcher_sockets();

// The display that GTK opened, as the engine's launcher will bind it for the page processes. After gtk_init.
shell::DisplayFacts read_display_facts();

}  // namespace orvanto::gtk
