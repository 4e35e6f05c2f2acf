#include "shell/activation.h"

#include "manifest/program_permissions.h"

namespace orvanto::shell {

void activate_main_window(platform::App& app, std::vector<std::string> /*arguments*/,
                          std::string /*working_directory*/) {
  platform::Window* window = app.window(manifest::MAIN_WINDOW_LABEL);
  if (window == nullptr) return;
  // Activation reports nothing: each step is tried, whatever the one before it answered.
  (void)window->restore();
  (void)window->show();
  (void)window->focus();
}

}  // namespace orvanto::shell
