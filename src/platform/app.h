#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "manifest/manifest.h"

// The narrow seam between the program and the desktop web-view shell. Everything here is plain C++; a backend
// (src/gtk/ today) implements it, and unit tests pass recording fakes.
namespace orvanto::platform {

// One native window with its web view.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  // Brings the window back when it is minimised; no effect otherwise.
  virtual Status restore() = 0;
  // Makes the window visible, in front of the application's other windows.
  virtual Status show() = 0;
  // When the window is visible and not minimised, makes it the active window and brings the application to
  // the front; no effect otherwise.
  virtual Status focus() = 0;
};

// Which frames an initialisation script runs in.
enum class FrameScope { MainFrameOnly, AllFrames };

// A script that the web view runs at the start of every document, before the document's own scripts, in the
// order in which the scripts were added.
struct InitScript {
  std::string source;
  FrameScope scope = FrameScope::MainFrameOnly;
};

// Who asked for a navigation, a new window or an opening: the user with an input event (a click, a key), or a
// page's script on its own.
enum class Gesture { User, Script };

// Decides a navigation request; true allows it. Called on the main thread for every request, frames included.
using NavigationHook = std::function<bool(std::string_view url, Gesture gesture)>;
// Called with the URL of every request to open a new window; the shell then refuses the request.
using NewWindowHook = std::function<void(std::string_view url, Gesture gesture)>;

// Called on the main thread when the page process life `page` (see `BridgeCall::page`) has ended, whether it
// crashed, was killed or was ended by the shell; the page comes back in a new one.
using PageEndedHook = std::function<void(std::uint64_t page)>;

// Everything that the shell needs to create one window.
struct WindowBuilder {
  manifest::WindowDefinition definition;
  std::vector<InitScript> scripts;
  NavigationHook on_navigation;
  NewWindowHook on_new_window;
  PageEndedHook on_page_ended;
};

// What the desktop is asked to show with `App::open_external`.
enum class ExternalTarget {
  WebAddress,  // an http or https address, for the user's browser
  Folder,      // an absolute path of a folder, for the file manager
};

// The running application, handed to the setup step, the commands and the single-instance callback.
// Every method must be called on the main thread unless said otherwise.
class App {
 public:
  virtual ~App() = default;
  virtual const manifest::Manifest& manifest() const = 0;
  // The window with this label, or nullptr.
  virtual Window* window(std::string_view label) = 0;
  // Creates the window and its web view and starts loading the start URL.
  virtual Result<Window*> build_window(WindowBuilder builder) = 0;
  // The user's Desktop directory; fails with "unknown path".
  virtual Result<std::filesystem::path> desktop_dir() const = 0;
  // Hands `target` to the desktop to show in front of this window: the user's browser or file manager, or the
  // opener program that the build names. Returns once the opener has been started, never waiting for it; fails
  // with the reason when it could not be started, or when a page without the user asked for too many openings in
  // a short time or for the same one again (then nothing is started). The text is passed on as it is: the caller
  // checks what it may open.
  virtual Status open_external(ExternalTarget kind, std::string_view target, Gesture gesture) = 0;
};

}  // namespace orvanto::platform
