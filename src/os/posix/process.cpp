/*
 * Runs a helper program to its end within a time limit, with standard input and output on
 * /dev/null and standard error sent through a pipe. run_to_end spawns it, reads its error stream
 * until the child closes it or the deadline passes, keeping at most 300 bytes, then checks waitpid
 * every 2 ms, killing the child with SIGKILL once the deadline is reached. It returns nothing on
 * exit status 0; otherwise a HelperFailure, TimedOut or Failed, whose text names the spawn error,
 * signal or status, with the helper's first line of error output.
 */
#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "os/system.h"

// Passed to posix_spawn, so the helper inherits this process's environment.
extern char** environ;

namespace orvanto::os {

namespace {

using Clock = std::chrono::steady_clock;

// What a failing helper says fits in a line; the rest is read and dropped, so that it never blocks on a full pipe.
constexpr size_t MAX_KEPT_ERROR_BYTES = 300;

// Frees the file actions on every path out of the spawn.
struct SpawnActions {
  posix_spawn_file_actions_t actions{};
  SpawnActions() { ::posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// Clamped at 0 because poll treats a negative timeout as waiting without end; a deadline already
// past gives 0, and poll returns at once.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads the child's standard error until it closes or the deadline passes; keeps the start of it.
std::string read_until_closed(int fd, Clock::time_point deadline) {
  std::string kept;
  char buffer[4096];
  while (true) {
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return kept;  // the deadline, or a failed poll: the wait below decides
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return kept;
    // Example: with 280 bytes kept and 50 read, only 20 are appended.
    if (kept.size() < MAX_KEPT_ERROR_BYTES) {
      kept.append(buffer, std::min(static_cast<size_t>(n), MAX_KEPT_ERROR_BYTES - kept.size()));
    }
  }
}

// Example: "bad input\r\nmore" becomes "bad input".
std::string first_line(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  return std::string(text);
}

std::unexpected<HelperFailure> helper_failed(std::string text) {
  return std::unexpected(HelperFailure{.end = HelperEnd::Failed, .text = std::move(text)});
}

}  // namespace

std::expected<void, HelperFailure> run_to_end(const std::filesystem::path& program,
                                              std::span<const std::string> arguments, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  int ends[2];
  // O_CLOEXEC keeps both ends out of the child; the dup2 action gives the child its own standard
  // error without that flag, so it holds the only writing end.
  if (::pipe2(ends, O_CLOEXEC) != 0) return helper_failed(system_error_text(errno));
  UniqueFd error_read(ends[0]);
  UniqueFd error_write(ends[1]);

  SpawnActions spawn;
  ::posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&spawn.actions, error_write.get(), STDERR_FILENO);

  std::string program_text = program.string();
  std::vector<std::string> words(arguments.begin(), arguments.end());
  // Copies in `words`, since posix_spawn takes non-const char pointers; argv[0] is the program
  // path.
  std::vector<char*> argv{program_text.data()};
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int error = ::posix_spawn(&pid, program_text.c_str(), &spawn.actions, nullptr, argv.data(), environ);
  if (error != 0) return helper_failed(system_error_text(error));
  error_write.reset();  // the child holds the only writing end now, so its end closes the pipe

  // Read before waiting, so a helper that writes more than the pipe holds is never stuck while
  // this waits for it to end.
  std::string said = first_line(read_until_closed(error_read.get(), deadline));
  int status = 0;
  while (true) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return helper_failed(system_error_text(errno));
    if (remaining_ms(deadline) == 0) {
      ::kill(pid, SIGKILL);
      // Reaps the killed child so that it does not stay a zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return std::unexpected(HelperFailure{.end = HelperEnd::TimedOut,
                                           .text = "did not end within " + std::to_string(limit.count()) + " ms"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The exit status means something only for a normal exit, so a signal is checked first.
  if (WIFSIGNALED(status)) return helper_failed("ended by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) {
    return helper_failed("ended with status " + std::to_string(WEXITSTATUS(status)) +
                         (said.empty() ? "" : ": " + said));
  }
  return {};
}

}  // namespace orvanto::os
