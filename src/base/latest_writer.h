#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace orvanto {

// Runs writes of a state one at a time on a thread of its own, so that a slow disk (an fsync behind a large write
// of another program) never holds up the main thread. Only the newest state counts: a write submitted while
// another one waits replaces it, and a write never starts while the one before it runs, so the last state
// submitted is the last one written. The thread starts with the first write. `submit` and `finish` are called
// from one thread (the main thread).
class LatestWriter {
 public:
  using Write = std::function<void()>;

  LatestWriter() = default;
  // Finishes: the last write submitted completes before the writer goes.
  ~LatestWriter();
  LatestWriter(const LatestWriter&) = delete;
  LatestWriter& operator=(const LatestWriter&) = delete;

  // Has `write` run after the write that runs now, in place of any that waits; when no thread can be started, it
  // runs at once on the caller's. `write` must not throw.
  void submit(Write write);

  // Waits until the write that runs and the one that waits have run, then ends the thread. A later `submit`
  // starts it again.
  void finish();

 private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::optional<Write> m_waiting;
  bool m_finishing = false;
  std::thread m_thread;
};

}  // namespace orvanto
