#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

// Only one copy of the program runs per user. The first copy listens on a Unix-domain socket; a later copy
// connects to it, hands over its working directory and arguments, and ends. Backend-independent: the backend
// makes the check while it builds the application and posts each hand-over to its main thread.
namespace orvanto::os {

// The instance socket of an application: "/tmp/", the bundle identifier with every "." and "-" replaced by "_",
// then "_si.sock". The same path for every user of the machine.
std::string instance_socket_path(std::string_view bundle_identifier);

// Where a user's copies meet.
struct InstanceSockets {
  // The path that copies of every user try first: `instance_socket_path`.
  std::filesystem::path shared;
  // The user's own path, used when the shared one is another user's (or a link); empty when there is none.
  std::filesystem::path own = {};
};

// The user's own instance socket: the shared socket's file name inside `runtime_dir` (XDG_RUNTIME_DIR; null when
// unset) when that is an absolute path to a folder of `user` that nobody else may enter; otherwise inside the folder
// `temp_root`/<the same name without ".sock">-<uid>, made for `user` alone (0700) when it is missing. Fails when
// that folder is not the user's alone either (a link, another user's, open to others): then there is none.
Result<std::filesystem::path> own_instance_socket_path(std::string_view bundle_identifier, const char* runtime_dir,
                                                       uid_t user = ::geteuid(),
                                                       const std::filesystem::path& temp_root = "/tmp");

// Both paths for this process: its environment's XDG_RUNTIME_DIR and its effective user. Makes the fallback
// folder when it needs it.
InstanceSockets instance_sockets(std::string_view bundle_identifier);

// What a later launch hands over to the running copy.
struct Handover {
  std::string working_directory;
  std::vector<std::string> arguments;
  // The launcher's activation token (a startup notification id), with which the running copy may bring its
  // window to the front; empty when the launch had none.
  std::string activation_token = {};
  friend bool operator==(const Handover&, const Handover&) = default;
};

// Whether `token` can be an activation token: 1 to 1024 printable ASCII characters without spaces. Anything else
// is dropped rather than handed to the display server.
bool is_valid_activation_token(std::string_view token);

// Returns `text` with every byte that does not belong to a well-formed UTF-8 sequence replaced by U+FFFD, one
// replacement per byte. NUL counts as invalid too: it is the message's field separator.
std::string make_valid_utf8(std::string_view text);

// The hand-over message: the working directory, two NUL bytes, then the arguments separated by one NUL byte.
// Every field is made valid UTF-8 first. A valid activation token follows as one more field, the trailer: the
// byte 0xFF, "activation-token=", the token. No valid UTF-8 field starts with 0xFF, so the trailer cannot be
// mistaken for an argument, and a reader that knows only the older message (no trailer) reads it as one more
// argument, which the activation ignores. Without a token nothing follows the last argument.
std::string encode_handover(std::string_view working_directory, std::span<const std::string> arguments,
                            std::string_view activation_token = {});

// Splits a message at its first pair of NUL bytes into the working directory and the argument part, and the
// argument part at every NUL byte; a last field that starts with 0xFF is the trailer, not an argument, and gives
// the activation token when it holds a valid one. A message without the pair has an empty working directory and
// the whole message as its argument part, so that nothing that a peer sent is dropped. An empty argument part
// has no arguments. Never fails: whatever arrived is passed on as it is.
Handover decode_handover(std::string_view message);

// The activation token that this process's launcher left in its environment: XDG_ACTIVATION_TOKEN, otherwise
// DESKTOP_STARTUP_ID (where launchers built on GTK 3 put the Wayland token too); empty when neither holds one.
std::string activation_token_from_environment();

// The hand-over message of this process: its working directory (empty when it cannot be determined),
// `arguments`, the program path first, and its launcher's activation token.
std::string handover_for_this_process(std::span<const std::string> arguments);

// Called on the listener's thread, one hand-over after the other. Must not throw.
using HandoverCallback = std::function<void(Handover)>;

// How much the listener accepts from one peer. A hand-over is a few hundred bytes; the limits keep one broken or
// stuck peer from holding up later launches.
struct ListenerLimits {
  std::size_t max_message_bytes = 1024 * 1024;
  // From the accepted connection to the peer's end of stream.
  std::chrono::milliseconds read_deadline{5000};
};

// How long a later copy waits for a running copy that does not take its connection or its message.
inline constexpr std::chrono::milliseconds HANDOVER_SEND_TIMEOUT{5000};

// The result of the check at start-up, and the owner of the listener when this copy is the running one.
class SingleInstance {
 public:
  enum class Outcome {
    // This copy is the running copy and accepts hand-overs until the object is destroyed.
    Listening,
    // Another copy of the same user runs and has been handed `handover_message`; this copy should end now.
    HandedOver,
    // Neither: this copy runs on without single-instance protection. `unprotected_reason()` says why.
    Unprotected,
  };

  // Makes the check on `sockets`. Connects to the shared path; when a listener of the same user accepts there,
  // writes `handover_message` and reports HandedOver. What is at the shared path is used only when it is the
  // user's own: a link or another user's file there is never connected through, nor removed, and neither is a
  // listener of another user handed anything. Then the user's own path is tried the same way, so that the user's
  // copies still meet while another user holds the shared one. When nobody of the user listens at either, removes
  // what the user left at the shared path and listens there, or at the own path when the shared one is someone
  // else's, and calls `on_handover` for every hand-over from a process of the same user. Every other failure
  // gives Unprotected. Never throws. `user` is the user this copy acts for, its effective user; tests name
  // another one to stand for somebody else's copy.
  // Copies that start at the same moment take turns: the connects, the removal and the bind happen under an
  // exclusive lock on `lock_path` of each path, so exactly one of them ends up listening.
  static std::unique_ptr<SingleInstance> claim(const InstanceSockets& sockets, std::string_view handover_message,
                                               HandoverCallback on_handover, ListenerLimits limits = {},
                                               uid_t user = ::geteuid());

  // Stops the listener: the thread ends after the connection in hand (if any) is abandoned, and the socket file
  // is removed when it is still the one that this object created.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The lock file beside a socket: the socket path with ".lock" appended. Created by the first copy of a user,
  // readable and writable by that user only; a lock file of another user is not used.
  static std::filesystem::path lock_path(const std::filesystem::path& socket_path);

  Outcome outcome() const { return m_outcome; }
  // The socket that this copy listens on or handed over through; empty when unprotected.
  const std::filesystem::path& socket_path() const { return m_socket_path; }
  // Why this copy is unprotected; empty for the other outcomes.
  const std::string& unprotected_reason() const { return m_unprotected_reason; }

 private:
  explicit SingleInstance(Outcome outcome, std::string unprotected_reason = {});
  void listen_loop();
  void serve(int connection);

  Outcome m_outcome;
  std::string m_unprotected_reason;
  uid_t m_user = 0;
  std::filesystem::path m_socket_path;
  HandoverCallback m_on_handover;
  ListenerLimits m_limits;
  UniqueFd m_lock;
  UniqueFd m_listener;
  UniqueFd m_wake_read;
  UniqueFd m_wake_write;
  // The socket file as bound, so that a file that another copy put there later is left alone.
  dev_t m_socket_device = 0;
  ino_t m_socket_inode = 0;
  std::thread m_thread;
};

}  // namespace orvanto::os
