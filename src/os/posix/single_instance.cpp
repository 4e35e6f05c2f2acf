#include "os/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/result.h"
#include "base/utf8.h"
#include "os/system.h"

namespace orvanto::os {

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view FIELD_SEPARATOR{"\0\0", 2};
// The trailer's first byte, which no valid UTF-8 text holds, and its key.
constexpr char TRAILER_MARK = '\xFF';
constexpr std::string_view TOKEN_KEY = "activation-token=";
constexpr std::size_t MAX_TOKEN_BYTES = 1024;

// How long the listener pauses after a failure that may pass (no file descriptors left, no memory).
constexpr int RETRY_PAUSE_MS = 100;

std::vector<std::string> split_at_nul(std::string_view text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  for (;;) {
    std::size_t end = text.find('\0');
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// Opens the lock file at `path`, creating it for this user alone. None when it cannot serve: a link, anything but
// a regular file, or a file of another user, who could hold the lock for ever.
UniqueFd open_lock_file(const std::filesystem::path& path) {
  UniqueFd fd{::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (!fd) return {};
  struct stat status{};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return {};
  return fd;
}

// Takes the exclusive lock on `fd`, waiting at most `timeout`. A copy holds it for a connect, an unlink and a bind
// only; one that holds it longer is stuck, and this copy then goes on without it.
bool lock_within(int fd, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 2);
  }
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

Result<UniqueFd> new_socket() {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd{fd};
}

Result<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return fail(system_error_text(errno));
  return credentials.uid;
}

Status send_all(int fd, std::string_view bytes) {
  constexpr int FLAGS = MSG_NOSIGNAL;  // writing to a peer that has gone must fail, not end the process
  while (!bytes.empty()) {
    ssize_t written = ::send(fd, bytes.data(), bytes.size(), FLAGS);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void set_send_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  // Without the timeout a copy that does not take its connections would only delay this launch, never stop it.
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// Accepts one connection; -1 with errno set when there is none.
int accept_connection(int listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

Status make_wake_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_error_text(errno));
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return {};
}

// Waits up to `timeout_ms` (-1: without end) for `fd` to become readable or for the wake pipe to be written.
enum class Wait { Ready, Stopped, TimedOut, Failed };
Wait wait_readable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{.fd = wake_fd, .events = POLLIN, .revents = 0}, {.fd = fd, .events = POLLIN, .revents = 0}};
  int count = ::poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
  if (count < 0) return errno == EINTR ? Wait::TimedOut : Wait::Failed;
  if (count == 0) return Wait::TimedOut;
  if (fds[0].revents != 0) return Wait::Stopped;
  return Wait::Ready;
}

// The name that the peer of the connected socket `fd` bound; empty when it has none.
std::string peer_path(int fd) {
  sockaddr_un address{};
  socklen_t size = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  constexpr socklen_t PATH_OFFSET = offsetof(sockaddr_un, sun_path);
  if (size <= PATH_OFFSET || address.sun_path[0] == '\0') return {};  // unnamed, or abstract
  return {address.sun_path, ::strnlen(address.sun_path, size - PATH_OFFSET)};
}

// What is at an instance socket's path, for a copy of `user`.
enum class Found {
  Copy,     // a running copy of the user's, connected
  Free,     // nothing, or what the user left there: the path can be taken
  Foreign,  // another user's file, or a link: neither used nor removed
  Failed,   // the path cannot be reached
};
struct Reached {
  Found found = Found::Failed;
  UniqueFd connection = {};  // Copy: the connection to it
  std::string reason = {};   // Foreign, Failed: why
};

// Whether the file at `path` may be used or removed by a copy of `user`: nothing there, or the user's own file
// that is not a link. Anybody may create files under /tmp, and a link there could lead the hand-over into another
// socket of the user's.
Reached check_owner(const std::filesystem::path& path, uid_t user) {
  struct stat status{};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {.found = Found::Free};
    return {.found = Found::Failed, .reason = system_error_text(errno)};
  }
  if (S_ISLNK(status.st_mode)) return {.found = Found::Foreign, .reason = "the instance socket is a link"};
  if (status.st_uid != user) return {.found = Found::Foreign, .reason = "the instance socket belongs to another user"};
  return {.found = Found::Free};
}

// Looks for a running copy of `user` at `path`, never through a link.
Reached reach_copy(const std::filesystem::path& path, const sockaddr_un& address, uid_t user) {
  Reached owned = check_owner(path, user);
  if (owned.found != Found::Free) return owned;
  auto client = new_socket();
  if (!client) return {.found = Found::Failed, .reason = std::move(client.error())};
  set_send_timeout(client->get(), HANDOVER_SEND_TIMEOUT);
  if (::connect(client->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    auto owner = peer_uid(client->get());
    if (!owner) return {.found = Found::Failed, .reason = "cannot identify the running copy: " + owner.error()};
    if (*owner != user) return {.found = Found::Foreign, .reason = "the instance socket belongs to another user"};
    // A link put at the path after the check above leads elsewhere: a copy has bound this very path.
    if (peer_path(client->get()) != path.native())
      return {.found = Found::Foreign, .reason = "the instance socket is a link"};
    return {.found = Found::Copy, .connection = std::move(*client)};
  }
  int connect_error = errno;
  // ECONNREFUSED also covers a file that is not a socket: it is as stale as a socket that nobody listens on.
  if (connect_error == ENOENT || connect_error == ECONNREFUSED) return {.found = Found::Free};
  return {.found = Found::Failed, .reason = system_error_text(connect_error)};
}

// The lock of the socket at `path`, taken; none when it cannot be had in time (then the copy goes on without it).
UniqueFd take_lock(const std::filesystem::path& lock_file) {
  UniqueFd lock = open_lock_file(lock_file);
  if (lock && !lock_within(lock.get(), HANDOVER_SEND_TIMEOUT)) lock.reset();
  return lock;
}

// A listening socket bound at `path`, and the bound file's identity.
struct Bound {
  UniqueFd listener;
  dev_t device = 0;
  ino_t inode = 0;
};

// Removes what `user` left at `path` (never another user's file, never through a link) and listens there.
Result<Bound> listen_at(const std::filesystem::path& path, const sockaddr_un& address, uid_t user) {
  Reached owned = check_owner(path, user);  // again: the path may have changed since it was reached
  if (owned.found != Found::Free) return fail(std::move(owned.reason));
  ::unlink(path.c_str());  // A failure shows in bind.
  auto listener = new_socket();
  if (!listener) return fail(std::move(listener.error()));
  // Non-blocking, so that a connection that goes away between poll and accept cannot stall the listener.
  ::fcntl(listener->get(), F_SETFL, ::fcntl(listener->get(), F_GETFL) | O_NONBLOCK);
  if (::bind(listener->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return fail(system_error_text(errno));
  if (::listen(listener->get(), SOMAXCONN) != 0) {
    int listen_error = errno;
    ::unlink(path.c_str());
    return fail(system_error_text(listen_error));
  }
  Bound bound{.listener = std::move(*listener)};
  struct stat status{};
  if (::lstat(path.c_str(), &status) == 0) {
    bound.device = status.st_dev;
    bound.inode = status.st_ino;
  }
  return bound;
}

// The folder `folder` is one that only `user` can enter, and no link.
bool is_private_folder(const std::filesystem::path& folder, uid_t user) {
  struct stat status{};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == user &&
         (status.st_mode & 077) == 0;
}

}  // namespace

std::string instance_socket_path(std::string_view bundle_identifier) {
  std::string path = "/tmp/";
  for (char c : bundle_identifier)
    path.push_back(c == '.' || c == '-' ? '_' : c);
  return path + "_si.sock";
}

Result<std::filesystem::path> own_instance_socket_path(std::string_view bundle_identifier, const char* runtime_dir,
                                                       uid_t user, const std::filesystem::path& temp_root) {
  const std::filesystem::path name = std::filesystem::path(instance_socket_path(bundle_identifier)).filename();
  if (runtime_dir != nullptr && runtime_dir[0] == '/' && is_private_folder(runtime_dir, user))
    return std::filesystem::path(runtime_dir) / name;
  std::filesystem::path folder = temp_root / name.stem();
  folder += "-" + std::to_string(user);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error_text(errno));
  if (!is_private_folder(folder, user)) return fail(folder.string() + " is not a folder of the user's alone");
  return folder / name;
}

InstanceSockets instance_sockets(std::string_view bundle_identifier) {
  auto own = own_instance_socket_path(bundle_identifier, std::getenv("XDG_RUNTIME_DIR"));
  return {.shared = instance_socket_path(bundle_identifier), .own = own.has_value() ? *own : std::filesystem::path()};
}

std::string make_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto character = decode_utf8_character(text);
    // NUL is well-formed, but it separates the message's fields.
    if (!character || character->code_point == 0) {
      out += REPLACEMENT_CHARACTER;
      text.remove_prefix(1);
      continue;
    }
    out += text.substr(0, character->length);
    text.remove_prefix(character->length);
  }
  return out;
}

bool is_valid_activation_token(std::string_view token) {
  if (token.empty() || token.size() > MAX_TOKEN_BYTES) return false;
  return std::ranges::all_of(token, [](char c) { return c > ' ' && c <= '~'; });
}

std::string encode_handover(std::string_view working_directory, std::span<const std::string> arguments,
                            std::string_view activation_token) {
  std::string message = make_valid_utf8(working_directory);
  message += FIELD_SEPARATOR;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message.push_back('\0');
    message += make_valid_utf8(arguments[i]);
  }
  if (is_valid_activation_token(activation_token)) {
    if (!arguments.empty()) message.push_back('\0');
    message.push_back(TRAILER_MARK);
    message += TOKEN_KEY;
    message += activation_token;
  }
  return message;
}

Handover decode_handover(std::string_view message) {
  std::size_t separator = message.find(FIELD_SEPARATOR);
  if (separator == std::string_view::npos)
    return {.working_directory = {}, .arguments = split_at_nul(message), .activation_token = {}};
  Handover handover{.working_directory = std::string(message.substr(0, separator)),
                    .arguments = split_at_nul(message.substr(separator + FIELD_SEPARATOR.size())),
                    .activation_token = {}};
  if (!handover.arguments.empty() && handover.arguments.back().starts_with(TRAILER_MARK)) {
    std::string_view trailer = std::string_view(handover.arguments.back()).substr(1);
    if (trailer.starts_with(TOKEN_KEY) && is_valid_activation_token(trailer.substr(TOKEN_KEY.size())))
      handover.activation_token = trailer.substr(TOKEN_KEY.size());
    handover.arguments.pop_back();
  }
  return handover;
}

std::string activation_token_from_environment() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && is_valid_activation_token(value)) return value;
  }
  return {};
}

std::string handover_for_this_process(std::span<const std::string> arguments) {
  std::string directory(256, '\0');
  for (;;) {
    if (::getcwd(directory.data(), directory.size()) != nullptr) {
      directory.resize(std::strlen(directory.c_str()));
      break;
    }
    if (errno != ERANGE) {
      directory.clear();  // Removed or unreachable: the running copy gets an empty directory.
      break;
    }
    directory.resize(directory.size() * 2);
  }
  return encode_handover(directory, arguments, activation_token_from_environment());
}

std::filesystem::path SingleInstance::lock_path(const std::filesystem::path& socket_path) {
  std::filesystem::path path = socket_path;
  path += ".lock";
  return path;
}

SingleInstance::SingleInstance(Outcome outcome, std::string unprotected_reason)
    : m_outcome(outcome), m_unprotected_reason(std::move(unprotected_reason)) {}

std::unique_ptr<SingleInstance> SingleInstance::claim(const InstanceSockets& sockets, std::string_view handover_message,
                                                      HandoverCallback on_handover, ListenerLimits limits, uid_t user) {
  auto unprotected = [](std::string reason) {
    return std::unique_ptr<SingleInstance>(new SingleInstance(Outcome::Unprotected, std::move(reason)));
  };
  auto shared_address = socket_address(sockets.shared);
  if (!shared_address) return unprotected("the instance socket path does not fit a socket address");
  auto own_address = sockets.own.empty() ? std::nullopt : socket_address(sockets.own);

  // Without the locks, two copies that start together could both find nobody listening, and the later one's
  // unlink would take the earlier one's socket away. Every path out of here releases them, by closing them at the
  // latest; only a listening copy keeps the lock of its socket open, for its clean-up. The shared lock comes
  // first, the own one second, always in that order.
  UniqueFd shared_lock = take_lock(lock_path(sockets.shared));
  UniqueFd own_lock;
  auto hand_over = [&](UniqueFd connection) {
    shared_lock.reset();  // The running copy is there: the others need not wait for this message.
    own_lock.reset();
    auto sent = send_all(connection.get(), handover_message);
    if (!sent) return unprotected("cannot hand over to the running copy: " + sent.error());
    std::unique_ptr<SingleInstance> handed(new SingleInstance(Outcome::HandedOver));
    return handed;
  };

  Reached shared = reach_copy(sockets.shared, *shared_address, user);
  if (shared.found == Found::Copy) return hand_over(std::move(shared.connection));
  if (shared.found == Found::Failed) return unprotected(std::move(shared.reason));
  // Nobody of the user's at the shared path. A copy may still listen at the own path, where it went while the
  // shared one was somebody else's: it is asked before anything is taken.
  Reached own{.found = Found::Failed, .reason = "there is no instance socket of the user's own"};
  if (own_address) {
    own_lock = take_lock(lock_path(sockets.own));
    own = reach_copy(sockets.own, *own_address, user);
    if (own.found == Found::Copy) return hand_over(std::move(own.connection));
  }

  std::filesystem::path socket_path;
  UniqueFd lock;
  Result<Bound> bound = fail(shared.reason);
  if (shared.found == Found::Free) {
    bound = listen_at(sockets.shared, *shared_address, user);
    if (bound.has_value()) {
      socket_path = sockets.shared;
      lock = std::move(shared_lock);
    }
  }
  if (!bound.has_value() && own.found == Found::Free) {
    std::string shared_failure = std::move(bound.error());
    bound = listen_at(sockets.own, *own_address, user);
    if (bound.has_value()) {
      socket_path = sockets.own;
      lock = std::move(own_lock);
    } else {
      bound = fail(shared_failure + "; at the user's own " + sockets.own.string() + ": " + bound.error());
    }
  }
  if (!bound.has_value()) return unprotected(std::move(bound.error()));

  std::unique_ptr<SingleInstance> instance(new SingleInstance(Outcome::Listening));
  if (auto piped = make_wake_pipe(instance->m_wake_read, instance->m_wake_write); !piped) {
    ::unlink(socket_path.c_str());
    return unprotected(std::move(piped.error()));
  }
  instance->m_socket_path = socket_path;
  instance->m_on_handover = std::move(on_handover);
  instance->m_limits = limits;
  instance->m_user = user;
  instance->m_listener = std::move(bound->listener);
  if (lock) {
    ::flock(lock.get(), LOCK_UN);
    instance->m_lock = std::move(lock);
  }
  instance->m_socket_device = bound->device;
  instance->m_socket_inode = bound->inode;
  try {
    instance->m_thread = std::thread([raw = instance.get()] { raw->listen_loop(); });
  } catch (const std::system_error& error) {  // No thread: nobody would take the connections.
    instance->m_listener.reset();
    ::unlink(socket_path.c_str());
    return unprotected(error.what());
  }
  return instance;
}

SingleInstance::~SingleInstance() {
  if (!m_thread.joinable()) return;
  char byte = 1;
  while (::write(m_wake_write.get(), &byte, 1) < 0 && errno == EINTR) {
  }
  m_thread.join();
  m_listener.reset();
  // Under the lock, so that a copy that starts now cannot put its socket at the path between the check and the
  // removal, and lose it.
  if (m_lock && !lock_within(m_lock.get(), HANDOVER_SEND_TIMEOUT)) m_lock.reset();
  struct stat current{};
  if (m_socket_inode != 0 && ::lstat(m_socket_path.c_str(), &current) == 0 && current.st_dev == m_socket_device &&
      current.st_ino == m_socket_inode) {
    ::unlink(m_socket_path.c_str());
  }
}

void SingleInstance::listen_loop() {
  for (;;) {
    Wait waited = wait_readable(m_listener.get(), m_wake_read.get(), -1);
    if (waited == Wait::Stopped) return;
    if (waited == Wait::Failed) {
      if (wait_readable(-1, m_wake_read.get(), RETRY_PAUSE_MS) == Wait::Stopped) return;
      continue;
    }
    if (waited != Wait::Ready) continue;
    UniqueFd connection{accept_connection(m_listener.get())};
    if (!connection) {
      // EAGAIN: the peer went away. EMFILE and the like pass when other descriptors close: pause, then retry.
      int error = errno;
      if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR && error != ECONNABORTED &&
          wait_readable(-1, m_wake_read.get(), RETRY_PAUSE_MS) == Wait::Stopped) {
        return;
      }
      continue;
    }
    serve(connection.get());
  }
}

// Reads one hand-over to the peer's end of stream and passes it on. A peer of another user, a read that fails,
// a message over the limit and a peer that misses the deadline are dropped without an activation.
void SingleInstance::serve(int connection) {
  auto owner = peer_uid(connection);
  if (!owner || *owner != m_user) return;

  auto deadline = std::chrono::steady_clock::now() + m_limits.read_deadline;
  std::string message;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    Wait waited = wait_readable(connection, m_wake_read.get(), static_cast<int>(left.count()));
    if (waited == Wait::Stopped || waited == Wait::Failed) return;
    if (waited == Wait::TimedOut) continue;  // The deadline check above decides.
    // One byte more than allowed tells an oversized message from one of exactly the limit.
    std::size_t room = m_limits.max_message_bytes + 1 - message.size();
    ssize_t received = ::recv(connection, buffer, std::min(sizeof buffer, room), 0);
    if (received < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return;
    }
    if (received == 0) break;
    message.append(buffer, static_cast<std::size_t>(received));
    if (message.size() > m_limits.max_message_bytes) return;
  }
  m_on_handover(decode_handover(message));
}

}  // namespace orvanto::os
