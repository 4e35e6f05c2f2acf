#pragma once

#include "base/result.h"
#include "platform/app.h"

namespace orvanto::shell {

// The setup step, run once on the main thread when the event loop is ready: creates the main window from the
// manifest's first window definition, with the device script (when the start URL is external and a device
// identifier was read), the shell flags script, the two navigation hooks and `on_page_ended`. Returns the error
// of window creation unchanged.
Status setup_main_window(platform::App& app, platform::PageEndedHook on_page_ended = {});

}  // namespace orvanto::shell
