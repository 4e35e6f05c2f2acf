#include "os/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orvanto::os {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;
using Outcome = os::SingleInstance::Outcome;

constexpr uid_t NOBODY = 65534;
constexpr std::string_view FFFD = "\xEF\xBF\xBD";

TEST(InstanceSocketPath, ReplacesDotsAndDashes) {
  EXPECT_EQ(os::instance_socket_path("com.orvanto.studio"), "/tmp/com_orvanto_studio_si.sock");
  EXPECT_EQ(os::instance_socket_path("com.orvanto-dev.studio_x"), "/tmp/com_orvanto_dev_studio_x_si.sock");
}

struct Utf8Case {
  std::string input;
  std::string expected;
};
TEST(MakeValidUtf8, ReplacesEveryByteOutsideAWellFormedSequence) {
  const Utf8Case cases[] = {
      {"/home/user", "/home/user"},                                                 // ASCII passes
      {"Рабочий стол 😀", "Рабочий стол 😀"},                                       // two- and four-byte forms pass
      {"a\x80z", "a"s + std::string(FFFD) + "z"},                                   // lone continuation byte
      {"\xE2\x82", std::string(FFFD) + std::string(FFFD)},                          // truncated at the end
      {"\xE2\x82z", std::string(FFFD) + std::string(FFFD) + "z"},                   // truncated before ASCII
      {"\xC0\xAF", std::string(FFFD) + std::string(FFFD)},                          // overlong "/"
      {"\xE0\x80\xAF", std::string(FFFD) + std::string(FFFD) + std::string(FFFD)},  // overlong, three bytes
      {"\xED\xA0\x80", std::string(FFFD) + std::string(FFFD) + std::string(FFFD)},  // surrogate U+D800
      {"\xF4\x90\x80\x80", std::string(FFFD) + std::string(FFFD) + std::string(FFFD) + std::string(FFFD)},  // >10FFFF
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},   // U+10FFFF is the last valid one
      {"a\0b"s, "a"s + std::string(FFFD) + "b"},  // NUL would break the framing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(os::make_valid_utf8(c.input), c.expected);
  }
}

struct EncodeCase {
  std::string working_directory;
  std::vector<std::string> arguments;
  std::string message;
};
TEST(HandoverMessage, EncodesDirectorySeparatorAndArguments) {
  const EncodeCase cases[] = {
      {"/home/u", {"/usr/bin/orvanto-studio", "x.txt"}, "/home/u\0\0/usr/bin/orvanto-studio\0x.txt"s},  // usual
      {"", {"prog"}, "\0\0prog"s},                                    // directory unknown
      {"/d", {}, "/d\0\0"s},                                          // no arguments: nothing follows
      {"/d", {"prog", ""}, "/d\0\0prog\0"s},                          // an empty last argument stays
      {"/d\xFF", {"prog"}, "/d"s + std::string(FFFD) + "\0\0prog"s},  // invalid byte in the directory
      {"/d", {"prog", "\xC3"}, "/d\0\0prog\0"s + std::string(FFFD)},  // invalid byte in an argument
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.message));
    EXPECT_EQ(os::encode_handover(c.working_directory, c.arguments), c.message);
  }
}

struct DecodeCase {
  std::string message;
  os::Handover expected;
};
TEST(HandoverMessage, DecodesAtTheFirstPairOfNulBytes) {
  const DecodeCase cases[] = {
      {"/home/u\0\0prog\0a b"s, {"/home/u", {"prog", "a b"}}},  // separator present
      {"\0\0prog"s, {"", {"prog"}}},                            // empty working directory
      {"/d\0\0"s, {"/d", {}}},                                  // empty argument part: no arguments
      {"/d\0\0\0a"s, {"/d", {"", "a"}}},                        // a third NUL starts the argument part
      {"/d\0\0a\0\0b"s, {"/d", {"a", "", "b"}}},                // only the first pair separates
      {"prog\0a"s, {"", {"prog", "a"}}},                        // no separator: everything is arguments
      {"", {"", {}}},                                           // a peer that wrote nothing
      {"/d\xFF\0\0"s, {"/d\xFF", {}}},                          // received bytes pass unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.message));
    EXPECT_EQ(os::decode_handover(c.message), c.expected);
  }
}

TEST(HandoverMessage, RoundTripsValidText) {
  const os::Handover cases[] = {
      {"/home/u/Рабочий стол", {"/usr/bin/orvanto-studio", "--flag", "file name.txt"}},  // typical launch
      {"", {"prog"}},                                                                    // directory unknown
      {"/d", {}},                                                                        // no arguments
      {"/d", {"prog", "", "x", ""}},                                                     // empty arguments
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.working_directory);
    EXPECT_EQ(os::decode_handover(os::encode_handover(c.working_directory, c.arguments)), c);
  }
}

struct TokenCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string token;
  std::string message;
  os::Handover decoded;
};
TEST(HandoverMessage, CarriesTheActivationTokenInATrailer) {
  const std::string mark =
      "\xFF"
      "activation-token=";
  const TokenCase cases[] = {
      {"after the arguments",
       {"prog", "a"},
       "mutter-42_TIME0",
       "/d\0\0prog\0a\0"s + mark + "mutter-42_TIME0",
       {"/d", {"prog", "a"}, "mutter-42_TIME0"}},
      {"without arguments", {}, "t", "/d\0\0"s + mark + "t", {"/d", {}, "t"}},
      {"after an empty last argument", {"prog", ""}, "t", "/d\0\0prog\0\0"s + mark + "t", {"/d", {"prog", ""}, "t"}},
      // A token that a display server would not take is not sent at all.
      {"with a space", {"prog"}, "a b", "/d\0\0prog"s, {"/d", {"prog"}, ""}},
      {"with a control character", {"prog"}, "a\nb", "/d\0\0prog"s, {"/d", {"prog"}, ""}},
      {"too long", {"prog"}, std::string(1025, 'x'), "/d\0\0prog"s, {"/d", {"prog"}, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = os::encode_handover("/d", c.arguments, c.token);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(os::decode_handover(message), c.decoded);
  }
}

TEST(HandoverMessage, ReadsNoTokenFromAnUnknownOrBrokenTrailer) {
  const DecodeCase cases[] = {
      // The trailer is dropped either way: it is never an argument of ours.
      {"/d\0\0prog\0\xFFother-key=x"s, {"/d", {"prog"}}},
      {"/d\0\0prog\0\xFF"
       "activation-token=a b"s,
       {"/d", {"prog"}}},
      {"/d\0\0prog\0\xFF"
       "activation-token="s,
       {"/d", {"prog"}}},
      // Only the last field can be the trailer; an earlier one is an argument as received.
      {"/d\0\0\xFF"
       "activation-token=t\0prog"s,
       {"/d",
        {"\xFF"
         "activation-token=t",
         "prog"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.message));
    EXPECT_EQ(os::decode_handover(c.message), c.expected);
  }
}

// The reader of copies that know only the message without a trailer, as they were built: the working directory
// up to the first pair of NUL bytes, then the arguments at every NUL byte.
std::pair<std::string, std::vector<std::string>> decode_as_older_copies_do(std::string_view message) {
  std::size_t separator = message.find("\0\0"sv);
  std::string_view directory = separator == std::string_view::npos ? ""sv : message.substr(0, separator);
  std::string_view rest = separator == std::string_view::npos ? message : message.substr(separator + 2);
  std::vector<std::string> arguments;
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    if (rest.empty()) arguments.emplace_back();
  }
  return {std::string(directory), arguments};
}

TEST(HandoverMessage, AnOlderCopyReadsTheTokenAsOneMoreArgument) {
  const std::vector<std::vector<std::string>> launches = {
      {"/usr/bin/orvanto-studio"}, {"/usr/bin/orvanto-studio", "report.pdf", ""}, {}};
  for (const auto& arguments : launches) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    auto [directory, read] = decode_as_older_copies_do(os::encode_handover("/home/u", arguments, "token-1"));
    // A plain hand-over: the directory and the launch's arguments as they were, then one argument that no valid
    // text could be, which the activation ignores with all the others.
    EXPECT_EQ(directory, "/home/u");
    ASSERT_EQ(read.size(), arguments.size() + 1);
    EXPECT_EQ(std::vector<std::string>(read.begin(), read.end() - 1), arguments);
    EXPECT_EQ(read.back(),
              "\xFF"
              "activation-token=token-1");
  }
}

TEST(ActivationToken, IsReadFromEitherLauncherVariable) {
  struct Case {
    const char* xdg;
    const char* startup_id;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, ""},                                   // launched from a terminal
      {nullptr, "gtk3-launcher-token", "gtk3-launcher-token"},  // GTK 3 launchers put it here
      {"xdg-token", nullptr, "xdg-token"},                      // newer GLib sets this one
      {"xdg-token", "xdg-token", "xdg-token"},                  // and usually both
      {"bad token", "x11-id_TIME123", "x11-id_TIME123"},        // an unusable value is passed over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.xdg ? c.xdg : "-") << " / " << (c.startup_id ? c.startup_id : "-"));
    for (auto [name, value] :
         {std::pair{"XDG_ACTIVATION_TOKEN", c.xdg}, std::pair{"DESKTOP_STARTUP_ID", c.startup_id}}) {
      if (value != nullptr) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    EXPECT_EQ(os::activation_token_from_environment(), c.expected);
  }
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  ::unsetenv("DESKTOP_STARTUP_ID");
}

// Collects the hand-overs that a listener passes on, from the listener's thread.
class Recorder {
 public:
  os::HandoverCallback callback() {
    return [this](os::Handover handover) {
      std::lock_guard lock(m_mutex);
      m_received.push_back(std::move(handover));
      m_changed.notify_all();
    };
  }
  // The hand-overs so far, once there are at least `count` of them; empty after a generous wait.
  std::vector<os::Handover> wait_for(std::size_t count) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_received.size() >= count; })) return {};
    return m_received;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<os::Handover> m_received;
};

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A connected client socket, or -1 with errno set. Only async-signal-safe calls: used in forked children.
int connect_raw(const sockaddr_un& address) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool send_raw(int fd, std::string_view bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Every test gets a fresh directory for its socket, never the application's own path.
class SingleInstanceTest : public test_support::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    m_dir = m_root;
    m_socket = m_dir / "si.sock";
  }

  std::unique_ptr<os::SingleInstance> claim(const os::Handover& launch, Recorder& recorder,
                                            os::ListenerLimits limits = {}) {
    return os::SingleInstance::claim({.shared = m_socket},
                                     os::encode_handover(launch.working_directory, launch.arguments),
                                     recorder.callback(), limits);
  }
  // Hands `launch` over from a second claimant and expects it to end there.
  void hand_over(const os::Handover& launch) {
    Recorder unused;
    auto second = claim(launch, unused);
    ASSERT_EQ(second->outcome(), Outcome::HandedOver) << second->unprotected_reason();
  }

  // Hands `launch` over from a claimant that knows both paths and expects it to end there.
  static void hand_over_to(const os::InstanceSockets& sockets, const os::Handover& launch) {
    Recorder unused;
    auto later = os::SingleInstance::claim(sockets, os::encode_handover(launch.working_directory, launch.arguments),
                                           unused.callback());
    ASSERT_EQ(later->outcome(), Outcome::HandedOver) << later->unprotected_reason();
  }

  fs::path m_dir;
  fs::path m_socket;
};

const os::Handover FIRST{"/home/u", {"/usr/bin/orvanto-studio"}};
const os::Handover LATER{"/home/u/Документы", {"/usr/bin/orvanto-studio", "отчёт.pdf", "--new"}};

TEST_F(SingleInstanceTest, FirstClaimantListensAndLaterOnesHandOver) {
  Recorder recorder;
  auto first = claim(FIRST, recorder);
  ASSERT_EQ(first->outcome(), Outcome::Listening) << first->unprotected_reason();
  EXPECT_TRUE(fs::is_socket(m_socket));

  hand_over(LATER);
  hand_over({"", {"prog"}});
  auto received = recorder.wait_for(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], LATER);  // exactly its directory and arguments
  EXPECT_EQ(received[1], (os::Handover{"", {"prog"}}));
}

TEST_F(SingleInstanceTest, TakesOverWhatIsLeftAtThePath) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> leave;
    Outcome outcome;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, Outcome::Listening},
      {"stale socket of an ended copy",  // nobody accepts: ECONNREFUSED
       [](const fs::path& path) {
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         auto address = address_of(path);
         ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       Outcome::Listening},
      {"regular file", [](const fs::path& path) { std::ofstream(path) << "junk"; },  // connect says ECONNREFUSED
       Outcome::Listening},
      {"directory", [](const fs::path& path) { fs::create_directory(path); },  // cannot be removed: no bind
       Outcome::Unprotected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_socket);
    c.leave(m_socket);
    Recorder recorder;
    auto first = claim(FIRST, recorder);
    ASSERT_EQ(first->outcome(), c.outcome) << first->unprotected_reason();
    if (c.outcome != Outcome::Listening) {
      EXPECT_FALSE(first->unprotected_reason().empty());
      continue;
    }
    hand_over(LATER);
    EXPECT_EQ(recorder.wait_for(1), std::vector{LATER});
  }
}

TEST_F(SingleInstanceTest, StoppedListenerRemovesItsSocketAndAcceptsNoMore) {
  Recorder recorder;
  auto first = claim(FIRST, recorder);
  ASSERT_EQ(first->outcome(), Outcome::Listening);
  first.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(m_socket)));
  EXPECT_EQ(connect_raw(address_of(m_socket)), -1);
  EXPECT_EQ(errno, ENOENT);

  // The next launch becomes the running copy.
  auto next = claim(FIRST, recorder);
  EXPECT_EQ(next->outcome(), Outcome::Listening);
}

TEST_F(SingleInstanceTest, StoppedListenerLeavesASocketThatIsNotItsOwn) {
  Recorder old_recorder;
  auto old_copy = claim(FIRST, old_recorder);
  ASSERT_EQ(old_copy->outcome(), Outcome::Listening);
  fs::remove(m_socket);  // Someone removed the file, and a new copy took the path.
  Recorder new_recorder;
  auto new_copy = claim(FIRST, new_recorder);
  ASSERT_EQ(new_copy->outcome(), Outcome::Listening);

  old_copy.reset();
  EXPECT_TRUE(fs::is_socket(m_socket));
  hand_over(LATER);
  EXPECT_EQ(new_recorder.wait_for(1), std::vector{LATER});
}

TEST_F(SingleInstanceTest, PeerThatWritesNothingStillActivates) {
  Recorder recorder;
  auto first = claim(FIRST, recorder);
  ASSERT_EQ(first->outcome(), Outcome::Listening);
  int peer = connect_raw(address_of(m_socket));
  ASSERT_GE(peer, 0);
  ::close(peer);
  EXPECT_EQ(recorder.wait_for(1), std::vector{os::Handover{}});
}

TEST_F(SingleInstanceTest, DropsOversizedAndStuckPeersWithoutHoldingUpLaterLaunches) {
  const std::string at_limit(16, 'a');
  const os::ListenerLimits limits{.max_message_bytes = at_limit.size(),
                                  .read_deadline = std::chrono::milliseconds(200)};
  Recorder recorder;
  auto first = claim(FIRST, recorder, limits);
  ASSERT_EQ(first->outcome(), Outcome::Listening);
  auto address = address_of(m_socket);

  int oversized = connect_raw(address);
  ASSERT_GE(oversized, 0);
  ASSERT_TRUE(send_raw(oversized, at_limit + "b"));
  ::close(oversized);

  int stuck = connect_raw(address);  // Writes half a message and never closes.
  ASSERT_GE(stuck, 0);
  ASSERT_TRUE(send_raw(stuck, "/home\0"s));

  int exact = connect_raw(address);
  ASSERT_GE(exact, 0);
  ASSERT_TRUE(send_raw(exact, at_limit));
  ::close(exact);

  // Connections are served in order: the later launch arrives after the stuck peer has been given up.
  hand_over({"", {"p"}});
  auto received = recorder.wait_for(2);
  ::close(stuck);
  EXPECT_EQ(received, (std::vector<os::Handover>{{"", {at_limit}}, {"", {"p"}}}));
}

// Runs `child` in a forked process as the user nobody and returns its exit status. `child` may only make
// async-signal-safe calls: the parent has threads.
template <class F>
int run_as_nobody(F child) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(100);
    ::_exit(child());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The other user is played by the `user` that a copy acts for: a copy that acts for someone else than this
// process sees this process as a stranger, which needs no second account and no root.
uid_t another_user() {
  return ::geteuid() + 1;
}

TEST_F(SingleInstanceTest, IgnoresPeersOfAnotherUser) {
  Recorder recorder;
  // A listener that took the hand-over would wait up to this long for the end of the message.
  os::ListenerLimits patient{.read_deadline = std::chrono::seconds(30)};
  auto listener =
      os::SingleInstance::claim({.shared = m_socket}, os::encode_handover(FIRST.working_directory, FIRST.arguments),
                                recorder.callback(), patient, another_user());
  ASSERT_EQ(listener->outcome(), Outcome::Listening) << listener->unprotected_reason();

  int fd = connect_raw(address_of(m_socket));
  ASSERT_GE(fd, 0);
  // The message is sent but its end is not: only a listener that refuses the peer ends the connection now. A
  // listener that was quicker than the message makes the send fail: the peer was refused all the same.
  static_cast<void>(send_raw(fd, os::encode_handover("/tmp", std::vector<std::string>{"intruder"})));
  pollfd closed{.fd = fd, .events = POLLIN, .revents = 0};
  EXPECT_EQ(::poll(&closed, 1, 10000), 1) << "the stranger's connection was not closed unread";
  char byte = 0;
  EXPECT_LE(::read(fd, &byte, 1), 0);  // end of stream, or a reset for the unread bytes
  ::close(fd);
  EXPECT_TRUE(recorder.wait_for(0).empty());
}

// Whether a connection waits on `listener`, without taking it.
bool has_pending_connection(int listener) {
  pollfd pending{.fd = listener, .events = POLLIN, .revents = 0};
  return ::poll(&pending, 1, 0) == 1;
}

// A listening socket of this process at `path`.
int listen_raw(const fs::path& path) {
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto address = address_of(path);
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    return -1;
  }
  return listener;
}

TEST_F(SingleInstanceTest, HandsNothingToAListenerOfAnotherUser) {
  // The running copy's socket belongs to this process; the claimant acts for another user.
  int listener = listen_raw(m_socket);
  ASSERT_GE(listener, 0);

  Recorder unused;
  auto claimant =
      os::SingleInstance::claim({.shared = m_socket}, os::encode_handover(LATER.working_directory, LATER.arguments),
                                unused.callback(), {}, another_user());
  EXPECT_EQ(claimant->outcome(), Outcome::Unprotected);
  EXPECT_NE(claimant->unprotected_reason().find("another user"), std::string::npos);
  claimant.reset();
  EXPECT_FALSE(has_pending_connection(listener)) << "another user's socket is not even connected to";
  EXPECT_TRUE(fs::is_socket(m_socket));  // the other user's socket is left alone
  ::close(listener);
}

TEST_F(SingleInstanceTest, NeverConnectsThroughALinkAtTheSharedPath) {
  // A link planted at the shared path leads to another socket of the user's: it must hear nothing, and the
  // user's copies meet at their own path instead.
  const fs::path decoy = m_dir / "decoy.sock";
  int listener = listen_raw(decoy);
  ASSERT_GE(listener, 0);
  fs::create_symlink(decoy, m_socket);
  const os::InstanceSockets sockets{.shared = m_socket, .own = m_dir / "own" / "si.sock"};
  fs::create_directory(sockets.own.parent_path());

  Recorder recorder;
  auto first = os::SingleInstance::claim(sockets, os::encode_handover(FIRST.working_directory, FIRST.arguments),
                                         recorder.callback());
  ASSERT_EQ(first->outcome(), Outcome::Listening) << first->unprotected_reason();
  EXPECT_EQ(first->socket_path(), sockets.own);
  Recorder unused;
  auto later = os::SingleInstance::claim(sockets, os::encode_handover(LATER.working_directory, LATER.arguments),
                                         unused.callback());
  EXPECT_EQ(later->outcome(), Outcome::HandedOver) << later->unprotected_reason();
  EXPECT_EQ(recorder.wait_for(1), std::vector<os::Handover>{LATER});
  EXPECT_FALSE(has_pending_connection(listener)) << "nothing went through the link";
  EXPECT_TRUE(fs::is_symlink(m_socket)) << "the link is not the copy's to remove";
  ::close(listener);
}

// Listens at `path` as the user nobody in a child process until `stop` is written, then exits with the number of
// connections that reached it. Only async-signal-safe calls in the child: the parent has threads.
struct NobodysListener {
  pid_t pid = -1;
  int stop = -1;

  static NobodysListener start(const fs::path& path, bool listening) {
    int ready[2];
    int stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) return {};
    auto address = address_of(path);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(stop[1]);  // so that the parent's close ends the wait below
      if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(100);
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(101);
      if (listening && ::listen(fd, 8) != 0) ::_exit(102);
      if (!listening) ::close(fd);  // a file left behind by a copy of nobody's that ended
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(103);
      while (::read(stop[0], &byte, 1) < 0 && errno == EINTR) {
      }
      int connections = 0;
      while (listening && ::accept(fd, nullptr, nullptr) >= 0)
        ++connections;
      ::_exit(connections);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char byte = 0;
    bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started) {
      ::close(stop[1]);
      ::waitpid(pid, nullptr, 0);
      return {};
    }
    return {.pid = pid, .stop = stop[1]};
  }
  // Ends the child; returns how many connections reached it, or -1.
  int finish() {
    ::close(stop);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(SingleInstanceTest, WhileAnotherUserHoldsTheSharedPathTheUsersCopiesMeetAtTheirOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A folder like /tmp: everybody may create files in it, nobody may remove another's.
  ASSERT_EQ(::chmod(m_dir.c_str(), 01777), 0);
  const os::InstanceSockets sockets{.shared = m_socket, .own = m_dir / "own" / "si.sock"};
  fs::create_directory(sockets.own.parent_path());
  for (bool listening : {true, false}) {
    SCOPED_TRACE(listening ? "another user's copy listens" : "another user's copy left its socket");
    fs::remove(m_socket);
    auto stranger = NobodysListener::start(m_socket, listening);
    ASSERT_GT(stranger.pid, 0);

    Recorder recorder;
    auto first = os::SingleInstance::claim(sockets, os::encode_handover(FIRST.working_directory, FIRST.arguments),
                                           recorder.callback());
    ASSERT_EQ(first->outcome(), Outcome::Listening) << first->unprotected_reason();
    EXPECT_EQ(first->socket_path(), sockets.own);
    hand_over_to(sockets, LATER);
    // The stranger leaves, and its file with it: a copy that starts now still finds the one at the own path.
    EXPECT_EQ(stranger.finish(), 0) << "the stranger's socket heard nothing";
    struct stat status{};
    ASSERT_EQ(::lstat(m_socket.c_str(), &status), 0) << "the stranger's file is not the user's to remove";
    EXPECT_EQ(status.st_uid, NOBODY);
    fs::remove(m_socket);
    hand_over_to(sockets, FIRST);
    EXPECT_EQ(recorder.wait_for(2), (std::vector<os::Handover>{LATER, FIRST}));
    EXPECT_FALSE(fs::exists(m_socket)) << "no second copy took the shared path";
  }
}

class OwnInstanceSocket : public test_support::TempDir {};

TEST_F(OwnInstanceSocket, InTheRuntimeFolderOrAFolderOfTheUsersAlone) {
  const fs::path root = m_root;
  const uid_t user = ::geteuid();
  const std::string id = "com.orvanto.studio";
  const fs::path runtime = root / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path open_runtime = root / "open-runtime";
  fs::create_directory(open_runtime);
  fs::permissions(open_runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  const fs::path fallback = root / ("com_orvanto_studio_si-" + std::to_string(user)) / "com_orvanto_studio_si.sock";

  struct Case {
    std::string_view name;
    std::optional<std::string> runtime_dir;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"the runtime folder", runtime.string(), runtime / "com_orvanto_studio_si.sock"},
      // Unset, relative, missing or open to others: a folder of the user's own is made.
      {"no runtime folder", std::nullopt, fallback},
      {"relative runtime folder", "runtime", fallback},
      {"missing runtime folder", (root / "gone").string(), fallback},
      {"runtime folder that others may enter", open_runtime.string(), fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = os::own_instance_socket_path(id, c.runtime_dir ? c.runtime_dir->c_str() : nullptr, user, root);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, *c.expected);
  }
  struct stat status{};
  ASSERT_EQ(::lstat(fallback.parent_path().c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // Somebody made the folder first: a link, or a folder that others may enter, is not the user's alone.
  fs::remove(fallback.parent_path());
  fs::create_directory_symlink(runtime, fallback.parent_path());
  EXPECT_FALSE(os::own_instance_socket_path(id, nullptr, user, root).has_value());
  fs::remove(fallback.parent_path());
  fs::create_directory(fallback.parent_path());
  fs::permissions(fallback.parent_path(), fs::perms::all, fs::perm_options::replace);
  EXPECT_FALSE(os::own_instance_socket_path(id, nullptr, user, root).has_value());
  EXPECT_TRUE(os::own_instance_socket_path(id, runtime.c_str(), user, root).has_value());
}

TEST_F(SingleInstanceTest, RunsUnprotectedWhenTheSocketCannotBeReached) {
  if (::geteuid() == 0) {
    // Root passes every permission check: the unreachable socket is tried as nobody instead, in a directory
    // where nobody could remove it.
    ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
    Recorder recorder;
    auto first = claim(FIRST, recorder);
    ASSERT_EQ(first->outcome(), Outcome::Listening);
    ASSERT_EQ(::chmod(m_socket.c_str(), 0700), 0);
    auto path = m_socket;
    std::string message = os::encode_handover("/", std::vector<std::string>{"p"});
    // A connect refused for lack of permission is not a stale socket: the file must stay.
    int status = run_as_nobody([&] {
      auto second = os::SingleInstance::claim({.shared = path}, message, [](os::Handover) {});
      return second->outcome() == Outcome::Unprotected ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::is_socket(m_socket));
  }
  std::ofstream(m_dir / "file") << "not a directory";
  const fs::path unreachable[] = {
      m_dir / "file" / "si.sock",     // connect fails with ENOTDIR
      m_dir / std::string(200, 'x'),  // longer than a socket address holds
  };
  for (const auto& path : unreachable) {
    SCOPED_TRACE(path);
    Recorder recorder;
    auto claimant = os::SingleInstance::claim({.shared = path}, "", recorder.callback());
    EXPECT_EQ(claimant->outcome(), Outcome::Unprotected);
    EXPECT_FALSE(claimant->unprotected_reason().empty());
  }
  EXPECT_TRUE(fs::is_regular_file(m_dir / "file"));
}

TEST_F(SingleInstanceTest, CopiesStartedTogetherLeaveExactlyOneListening) {
  constexpr int COPIES = 8;
  // Each round is a race of its own; without the lock two copies ended up listening in a good share of them.
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    fs::path socket = m_dir / ("race-" + std::to_string(round) + ".sock");
    Recorder recorder;
    std::vector<std::unique_ptr<os::SingleInstance>> claims(COPIES);
    std::vector<std::thread> copies;
    std::latch start(COPIES);
    for (int i = 0; i < COPIES; ++i) {
      copies.emplace_back([&, i] {
        start.arrive_and_wait();
        claims[i] = os::SingleInstance::claim(
            {.shared = socket}, os::encode_handover("/", std::vector<std::string>{"copy"}), recorder.callback());
      });
    }
    for (auto& copy : copies)
      copy.join();
    int listening = 0;
    int handed_over = 0;
    for (const auto& claim : claims) {
      listening += claim->outcome() == Outcome::Listening ? 1 : 0;
      handed_over += claim->outcome() == Outcome::HandedOver ? 1 : 0;
    }
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(handed_over, COPIES - 1);
    EXPECT_EQ(recorder.wait_for(COPIES - 1).size(), static_cast<std::size_t>(COPIES - 1));
    claims.clear();
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(SingleInstanceTest, TheLockFileIsTheUsersOwnAndNeverALink) {
  Recorder recorder;
  fs::path target = m_dir / "elsewhere";
  fs::create_symlink(target, os::SingleInstance::lock_path(m_socket));
  // A link at the lock's path is not followed: nothing is created where it points, and the copy still claims.
  auto first = claim(FIRST, recorder);
  EXPECT_EQ(first->outcome(), Outcome::Listening);
  EXPECT_FALSE(fs::exists(target));
  first.reset();

  fs::remove(os::SingleInstance::lock_path(m_socket));
  first = claim(FIRST, recorder);
  ASSERT_EQ(first->outcome(), Outcome::Listening);
  struct stat status{};
  ASSERT_EQ(::lstat(os::SingleInstance::lock_path(m_socket).c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_uid, ::geteuid());
  hand_over(LATER);
  EXPECT_EQ(recorder.wait_for(1).size(), 1u);
}

}  // namespace
}  // namespace orvanto::os
