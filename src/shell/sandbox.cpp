#include "shell/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "os/process.h"
#include "shell/texts.h"

namespace orvanto::shell {

namespace {

// The namespaces that the engine's launcher makes for a page process, around a program that does nothing: a
// machine that forbids any one of them (user namespaces above all) fails here as the engine's launch would. The
// user namespace is not named: the launcher makes one by itself whenever it runs without privileges.
const std::array<std::string, 13> TRIAL_ARGUMENTS = {"--die-with-parent",
                                                     "--unshare-pid",
                                                     "--unshare-ipc",
                                                     "--unshare-uts",
                                                     "--unshare-net",
                                                     "--ro-bind",
                                                     "/",
                                                     "/",
                                                     "--proc",
                                                     "/proc",
                                                     "--dev",
                                                     "/dev",
                                                     "true"};

// The display library's default name, and the engine's, when WAYLAND_DISPLAY is unset.
constexpr std::string_view DEFAULT_WAYLAND_DISPLAY = "wayland-0";

// `path` relative to `folder` when it lies inside it, otherwise nullopt. Both are absolute.
std::optional<std::string> inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (!path.is_absolute() || !folder.is_absolute()) return std::nullopt;
  std::filesystem::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
  return relative.string();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The addresses of a D-Bus address list (";"-separated: a client tries them in turn), in order; empty
// entries left out.
std::vector<std::string_view> bus_addresses(std::string_view list) {
  std::vector<std::string_view> addresses;
  while (!list.empty()) {
    std::string_view address = list.substr(0, list.find(';'));
    list.remove_prefix(std::min(list.size(), address.size() + 1));
    if (!address.empty()) addresses.push_back(address);
  }
  return addresses;
}

// The socket path of one D-Bus address when it is a `unix:path=` one, without its %-escapes; nullopt for every
// other kind (abstract sockets, tcp), which the launcher binds nothing for.
std::optional<std::string> unix_socket_path(std::string_view address) {
  if (!address.starts_with("unix:")) return std::nullopt;
  address.remove_prefix(5);
  while (!address.empty()) {
    std::string_view pair = address.substr(0, address.find(','));
    address.remove_prefix(std::min(address.size(), pair.size() + 1));
    if (!pair.starts_with("path=")) continue;
    pair.remove_prefix(5);
    std::string path;
    for (size_t i = 0; i < pair.size(); ++i) {
      if (pair[i] != '%') {
        path += pair[i];
        continue;
      }
      if (i + 2 >= pair.size() || hex_value(pair[i + 1]) < 0 || hex_value(pair[i + 2]) < 0) return std::nullopt;
      path += static_cast<char>(hex_value(pair[i + 1]) * 16 + hex_value(pair[i + 2]));
      i += 2;
    }
    return path;
  }
  return std::nullopt;
}

// `path` as the value of a D-Bus address, with every byte outside the optionally-escaped set %-escaped.
std::string escaped_address_value(std::string_view path) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string value;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*') {
      value += c;
    } else {
      value += '%';
      value += HEX[byte >> 4];
      value += HEX[byte & 15];
    }
  }
  return value;
}

// Reads `text`, all of it, as a decimal number.
std::optional<unsigned> decimal(std::string_view text) {
  unsigned value = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An X11 display that the X library reaches through the local socket /tmp/.X11-unix/X<number>.
struct LocalX11Display {
  unsigned number = 0;
  std::optional<unsigned> screen;
};

// The X11 display `name` when the X library reaches it through the display's local socket:
// "[protocol/][host]:number[.screen]" with the protocol absent or "unix", and the host empty or "unix" unless the
// protocol is "unix" (which makes any host local). Leading zeros count for nothing (":00" is display 0).
std::optional<LocalX11Display> local_x11_display(std::string_view name) {
  std::optional<std::string_view> protocol;
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    protocol = name.substr(0, slash);
    name.remove_prefix(slash + 1);
  }
  size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = name.substr(0, colon);
  std::string_view rest = name.substr(colon + 1);
  if (protocol && *protocol != "unix") return std::nullopt;
  if (!protocol && !host.empty() && host != "unix") return std::nullopt;
  size_t dot = rest.find('.');
  std::optional<unsigned> number = decimal(rest.substr(0, dot));
  if (!number) return std::nullopt;
  if (dot == std::string_view::npos) return LocalX11Display{.number = *number, .screen = std::nullopt};
  std::optional<unsigned> screen = decimal(rest.substr(dot + 1));
  if (!screen) return std::nullopt;
  return LocalX11Display{.number = *number, .screen = screen};
}

// The form of a local display that the launcher reads: ":N" or ":N.S".
std::string launcher_display_name(const LocalX11Display& display) {
  std::string name = ":" + std::to_string(display.number);
  if (display.screen) name += "." + std::to_string(*display.screen);
  return name;
}

std::optional<EnvironmentChange> reach_x11_socket(const SocketVariables& variables) {
  if (!variables.x11_display) return std::nullopt;
  const std::string& name = *variables.x11_display;
  std::optional<LocalX11Display> local = local_x11_display(name);
  if (!local || launcher_display_name(*local) == name) return std::nullopt;
  std::string plain = launcher_display_name(*local);
  return EnvironmentChange{.name = "DISPLAY",
                           .value = plain,
                           .why = "DISPLAY " + name + " is the local display " + plain +
                                  ", the name under which the engine's sandbox binds its socket"};
}

std::optional<EnvironmentChange> reach_wayland_socket(const SocketVariables& variables) {
  if (!variables.wayland_display || !variables.runtime_dir) return std::nullopt;
  const std::string& name = *variables.wayland_display;
  std::optional<std::string> relative = inside(name, *variables.runtime_dir);
  if (!relative) return std::nullopt;
  return EnvironmentChange{.name = "WAYLAND_DISPLAY",
                           .value = *relative,
                           .why = "WAYLAND_DISPLAY " + name + " is named " + *relative +
                                  " inside XDG_RUNTIME_DIR, where the engine's sandbox looks for it"};
}

std::optional<EnvironmentChange> reach_session_bus(const SocketVariables& variables, const PathProbe& probe) {
  if (!variables.session_bus) return std::nullopt;
  const std::string& address = *variables.session_bus;
  // The launcher reads the first address of the list, and a bus library takes the first one that it reaches: the
  // first that works is put first, alone. One works when its socket is there, or when it is of a kind that the
  // launcher binds nothing for.
  const std::vector<std::string_view> addresses = bus_addresses(address);
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    std::optional<std::string> socket = unix_socket_path(addresses[i]);
    if (socket && probe(*socket) != PathKind::Socket) continue;
    if (i == 0) return std::nullopt;
    return EnvironmentChange{.name = "DBUS_SESSION_BUS_ADDRESS",
                             .value = std::string(addresses[i]),
                             .why = "the session bus address " + address + " starts with addresses that have no " +
                                    "socket; using its first live one " + std::string(addresses[i])};
  }
  if (addresses.empty()) return std::nullopt;
  std::optional<std::string> socket = unix_socket_path(addresses.front());
  if (!socket) return std::nullopt;
  if (variables.runtime_dir && std::filesystem::path(*variables.runtime_dir).is_absolute()) {
    std::string session_socket = (std::filesystem::path(*variables.runtime_dir) / "bus").string();
    if (probe(session_socket) == PathKind::Socket) {
      std::string session_address = "unix:path=" + escaped_address_value(session_socket);
      return EnvironmentChange{
          .name = "DBUS_SESSION_BUS_ADDRESS",
          .value = session_address,
          .why = "the session bus address " + address + " has no socket; using the session's bus " + session_address};
    }
  }
  if (probe(std::filesystem::path(*socket).parent_path()) != PathKind::Missing) return std::nullopt;
  return EnvironmentChange{.name = "DBUS_SESSION_BUS_ADDRESS",
                           .value = std::nullopt,
                           .why = "the session bus address " + address +
                                  " has neither its socket nor its folder; it is left out, so that the engine's "
                                  "sandbox can start (it reaches no bus either way)"};
}

}  // namespace

PathKind probe_path(const std::filesystem::path& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return PathKind::Missing;
  if (S_ISSOCK(status.st_mode)) return PathKind::Socket;
  if (S_ISDIR(status.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

std::vector<EnvironmentChange> reach_launcher_sockets(const SocketVariables& variables, const PathProbe& probe) {
  std::vector<EnvironmentChange> changes;
  if (auto change = reach_wayland_socket(variables)) changes.push_back(std::move(*change));
  if (auto change = reach_session_bus(variables, probe)) changes.push_back(std::move(*change));
  if (auto change = reach_x11_socket(variables)) changes.push_back(std::move(*change));
  return changes;
}

std::string display_out_of_reach(const DisplayFacts& display, const PathProbe& probe) {
  if (display.kind == DisplayKind::Wayland) {
    std::string_view name = display.name.empty() ? DEFAULT_WAYLAND_DISPLAY : std::string_view(display.name);
    if (!name.starts_with('/')) return {};
    return "the display's socket " + std::string(name) + " lies outside XDG_RUNTIME_DIR, the only place where the " +
           "sandbox binds it";
  }
  if (display.kind != DisplayKind::X11) return {};
  // Only ":N" and ":N.S" have their socket /tmp/.X11-unix/XN bound (the other local forms are made so at start).
  // A display on another host, or reached by TCP, is on a network that the sandbox does not have.
  const std::string& name = display.name;
  std::optional<LocalX11Display> local = local_x11_display(name);
  if (!local || launcher_display_name(*local) != name) {
    return "the display " + name + " is not a local one (:N), the only kind the sandbox reaches";
  }
  std::string number = std::to_string(local->number);
  std::string socket = "/tmp/.X11-unix/X" + number;
  if (probe(socket) == PathKind::Socket) return {};
  return "the display's socket " + socket + " is missing: an abstract socket alone is out of the sandbox's reach";
}

SandboxChoice choose_sandbox(const SandboxFacts& facts) {
  using enum SandboxOffCause;
  if (!facts.launcher_present) {
    return {.sandbox = WebSandbox::Off,
            .cause = NoLauncher,
            .reason = "its launcher " + std::string(SANDBOX_LAUNCHER) + " is missing"};
  }
  if (!facts.trial_failure.empty() && !facts.trial_timed_out) {
    return {.sandbox = WebSandbox::Off,
            .cause = Refused,
            .reason = "a trial sandbox did not start: " + facts.trial_failure};
  }
  if (!facts.display_out_of_reach.empty()) {
    return {.sandbox = WebSandbox::Off,
            .cause = DisplayOutOfReach,
            .reason = "the page processes could not reach the display in it: " + facts.display_out_of_reach};
  }
  // A slow launcher is a working one: the page processes start as late as it makes them, but closed.
  std::string note =
      facts.trial_timed_out ? "a trial sandbox " + facts.trial_failure + "; each page process waits as long" : "";
  return {.sandbox = WebSandbox::On, .cause = NotOff, .reason = std::move(note)};
}

std::string sandbox_notice(const SandboxChoice& choice) {
  std::string_view cause;
  switch (choice.cause) {
    case SandboxOffCause::NotOff:
      return {};
    case SandboxOffCause::NoLauncher:
      cause = texts::SANDBOX_NO_LAUNCHER;
      break;
    case SandboxOffCause::Refused:
      cause = texts::SANDBOX_REFUSED;
      break;
    case SandboxOffCause::DisplayOutOfReach:
      cause = texts::SANDBOX_DISPLAY_OUT_OF_REACH;
      break;
  }
  return std::string(texts::SANDBOX_OFF) + std::string(cause);
}

SandboxFacts read_sandbox_facts(const std::filesystem::path& launcher, std::chrono::milliseconds limit) {
  SandboxFacts facts;
  facts.launcher_present = ::access(launcher.c_str(), X_OK) == 0;
  if (!facts.launcher_present) return facts;
  auto trial = os::run_to_end(launcher, TRIAL_ARGUMENTS, limit);
  if (!trial.has_value()) {
    facts.trial_failure = launcher.filename().string() + " " + trial.error().text;
    facts.trial_timed_out = trial.error().end == os::HelperEnd::TimedOut;
  }
  return facts;
}

std::string describe_sandbox_choice(const SandboxChoice& choice) {
  if (choice.sandbox == WebSandbox::On) return choice.reason.empty() ? "" : "web sandbox: on (" + choice.reason + ")";
  return "web sandbox: off (" + choice.reason + "); the page processes run with the user's own rights";
}

}  // namespace orvanto::shell
