#include "base/latest_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvanto {
namespace {

// Writes that record their order and how many ran at once; the first one can be held until the test lets it end.
class Recorder {
 public:
  LatestWriter::Write write(int state, bool hold = false) {
    return [this, state, hold] {
      std::unique_lock lock(m_mutex);
      m_most_at_once = std::max(m_most_at_once, ++m_running);
      if (hold) {
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
      }
      m_written.push_back(state);
      --m_running;
    };
  }
  void wait_until_held() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_held; });
  }
  void release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  std::vector<int> written() {
    std::lock_guard lock(m_mutex);
    return m_written;
  }
  int most_at_once() {
    std::lock_guard lock(m_mutex);
    return m_most_at_once;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
  int m_running = 0;
  int m_most_at_once = 0;
  std::vector<int> m_written;
};

TEST(LatestWriter, WritesOneAtATimeAndTheLastStateWins) {
  Recorder recorder;
  LatestWriter writer;
  writer.submit(recorder.write(1, true));
  recorder.wait_until_held();  // a slow disk: the first write has not ended
  for (int state : {2, 3, 4})
    writer.submit(recorder.write(state));  // the main thread goes on; each one replaces the one that waits
  EXPECT_EQ(recorder.written(), std::vector<int>{});
  recorder.release();
  writer.finish();
  EXPECT_EQ(recorder.written(), (std::vector<int>{1, 4}));
  EXPECT_EQ(recorder.most_at_once(), 1);

  // A finished writer takes writes again.
  writer.submit(recorder.write(5));
  writer.finish();
  EXPECT_EQ(recorder.written(), (std::vector<int>{1, 4, 5}));
}

TEST(LatestWriter, ItsEndCompletesTheLastWrite) {
  Recorder recorder;
  {
    LatestWriter writer;
    writer.submit(recorder.write(1));
    writer.submit(recorder.write(2));
  }
  ASSERT_FALSE(recorder.written().empty());
  EXPECT_EQ(recorder.written().back(), 2);
  LatestWriter idle;
  idle.finish();  // nothing submitted: nothing to wait for
}

}  // namespace
}  // namespace orvanto
