#pragma once

#include <string>
#include <vector>

#include "platform/app.h"

namespace orvanto::shell {

// The single-instance callback: a later launch brings the main window to the front. Restores, shows and focuses
// the window MAIN_WINDOW_LABEL ("main"), in this order, because focusing has no effect on a minimised or hidden window.
// A failing step is ignored and never keeps the next one from running; without a main window nothing happens. The later
// launch's arguments and working directory are accepted and ignored. Runs on the main thread.
void activate_main_window(platform::App& app, std::vector<std::string> arguments, std::string working_directory);

}  // namespace orvanto::shell
