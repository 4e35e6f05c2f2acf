/*
 * Fills a WindowBuilder from the manifest and hands it to the app: the first window definition is
 * copied, scripts are pushed in order, and both navigation hooks forward to the navigation
 * functions with the app captured by reference.
 */
#include "shell/setup.h"

#include <optional>
#include <string>
#include <utility>

#include "shell/device_identity.h"
#include "shell/navigation.h"
#include "shell/page_scripts.h"

namespace orvanto::shell {

Status setup_main_window(platform::App& app, platform::PageEndedHook on_page_ended) {
  const auto& windows = app.manifest().windows;
  // An empty window list stops here with an error, before the device identifier is read.
  if (windows.empty()) return fail("the application manifest defines no window");
  platform::WindowBuilder builder;
  builder.definition = windows.front();

  // Pages of the shell's own local scheme never see the device identifier.
  std::optional<std::string> device_id = read_device_id();
  if (builder.definition.start_url_external && device_id) {
    builder.scripts.push_back({.source = device_script(builder.definition.start_url, *device_id),
                               .scope = platform::FrameScope::MainFrameOnly});
  }
  // Pushed after the device script, so when both are present the device script comes first in the
  // list.
  builder.scripts.push_back({.source = shell_flags_script(), .scope = platform::FrameScope::MainFrameOnly});
  // The window, and with it the hooks, never outlives the application.
  builder.on_new_window = [&app](std::string_view url, platform::Gesture gesture) {
    handle_new_window(app, url, gesture);
  };
  builder.on_navigation = [&app](std::string_view url, platform::Gesture gesture) {
    return check_navigation(app, url, gesture);
  };
  builder.on_page_ended = std::move(on_page_ended);

  TRY(app.build_window(std::move(builder)));
  return {};
}

}  // namespace orvanto::shell
