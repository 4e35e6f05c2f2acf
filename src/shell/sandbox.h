#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether the web engine runs its page processes in its sandbox (their own mount, process, network and user
// namespaces, made by bubblewrap): a page that took over its process then reaches no more of the user's account
// than the page's own data. The sandbox is wanted wherever it can start; where it cannot (no user namespaces,
// some containers), the engine cannot start its page process and aborts the whole program, so the program starts
// without the sandbox there and says so, on standard error and in the window. A launcher that is only slow keeps
// the sandbox on. Decided once at start from facts, so that the choice can be tested as a table.
namespace orvanto::shell {

// The engine starts every sandboxed process through this program, at this fixed path: it does not look in PATH.
inline constexpr std::string_view SANDBOX_LAUNCHER = "/usr/bin/bwrap";

// How long start-up waits for the trial sandbox before it makes the engine's context (and with it the window). A
// launcher that cannot make the namespaces says so at once, in a few milliseconds; one still running by then is
// slow (a loaded machine, a wrapper), not refusing, and the sandbox stays on. The trial normally ends in tens of
// milliseconds, while GTK starts, so start-up waits for it only where the launcher is slow.
inline constexpr std::chrono::milliseconds SANDBOX_TRIAL_LIMIT{1000};

struct SandboxFacts {
  // The launcher exists and may be run.
  bool launcher_present = false;
  // Why a trial sandbox, made with the namespaces that the engine asks for, did not start and end well; empty
  // when it did (or when there was no launcher to try).
  std::string trial_failure;
  // The trial was still running at the limit, and was stopped (trial_failure says so).
  bool trial_timed_out = false;
  // Why the page processes could not reach the display from inside the sandbox (`display_out_of_reach`); empty
  // when they can.
  std::string display_out_of_reach;
};

enum class WebSandbox { On, Off };

// Why the sandbox is off, in the words that the window uses.
enum class SandboxOffCause { NotOff, NoLauncher, Refused, DisplayOutOfReach };

struct SandboxChoice {
  WebSandbox sandbox = WebSandbox::Off;
  SandboxOffCause cause = SandboxOffCause::NotOff;
  // Why the sandbox is off, or what is worth knowing although it is on (a slow launcher); empty otherwise.
  std::string reason;
};

SandboxChoice choose_sandbox(const SandboxFacts& facts);

// The window's message when the sandbox is off ("Страницы студии работают без песочницы: …"); empty when it is on.
std::string sandbox_notice(const SandboxChoice& choice);

// What a path names, as far as the sockets that the launcher binds are concerned.
enum class PathKind { Missing, Socket, Folder, Other };
using PathProbe = std::function<PathKind(const std::filesystem::path&)>;
// The real probe: follows links, as the launcher's binds do.
PathKind probe_path(const std::filesystem::path& path);

// The variables of the environment that decide which sockets the engine's launcher binds into the sandbox; unset
// ones are nullopt.
struct SocketVariables {
  std::optional<std::string> wayland_display;   // WAYLAND_DISPLAY
  std::optional<std::string> runtime_dir;       // XDG_RUNTIME_DIR
  std::optional<std::string> session_bus;       // DBUS_SESSION_BUS_ADDRESS
  std::optional<std::string> x11_display = {};  // DISPLAY
};

// One change to the environment: `value` nullopt unsets `name`. `why` is the line for standard error.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
  std::string why;
};

// What to change in the environment, before the toolkit or the engine reads it, so that the sockets the engine's
// launcher binds are the ones that everything else uses:
//  - The launcher binds the Wayland socket at XDG_RUNTIME_DIR/WAYLAND_DISPLAY even when WAYLAND_DISPLAY is an
//    absolute path (which the display library accepts), so the page process finds no display and the engine ends
//    the program. An absolute name inside XDG_RUNTIME_DIR becomes the same socket's relative name.
//  - The launcher runs the session bus's proxy with the folder of a `unix:path=` socket bound into its own
//    sandbox, and the engine ends the program when that folder is gone (a stale address after logging in again,
//    `su`, an old terminal). Such an address reaches no bus, for the engine or anything else; it is pointed at the
//    session's bus in XDG_RUNTIME_DIR where there is one (where any D-Bus library looks when no address is set), so
//    that notifications reach it too, and removed otherwise. Of an address list, the first address that works is
//    kept, alone.
//  - The launcher binds the X11 display's socket, and keeps the page processes off the network, only for a
//    DISPLAY of the form ":N" or ":N.S"; every other local form ("unix:N", ":0N", "unix/:N") names the same
//    socket and becomes ":N" (".S" kept), so that the page processes reach the display inside the sandbox.
std::vector<EnvironmentChange> reach_launcher_sockets(const SocketVariables& variables, const PathProbe& probe);

enum class DisplayKind { Wayland, X11, Other };

// The display that the toolkit connected to, as the engine's launcher will bind it for the page processes.
struct DisplayFacts {
  DisplayKind kind = DisplayKind::Other;
  std::string name;  // WAYLAND_DISPLAY or DISPLAY as they are now
};

// Why a page process could not reach the display from inside the sandbox, where it has no network and sees only
// the display socket that the launcher binds; empty when it can. The page process opens the display itself and the
// engine ends the program when it cannot.
std::string display_out_of_reach(const DisplayFacts& display, const PathProbe& probe);

// Learns the facts by trying: runs `launcher` once as the engine would, around a program that does nothing.
// Takes a few tens of milliseconds, up to `limit` for a launcher that is slow or hangs.
SandboxFacts read_sandbox_facts(const std::filesystem::path& launcher,
                                std::chrono::milliseconds limit = SANDBOX_TRIAL_LIMIT);

// The line for standard error when the sandbox is off or its launcher was slow; empty in the usual case, which
// says nothing.
std::string describe_sandbox_choice(const SandboxChoice& choice);

}  // namespace orvanto::shell
