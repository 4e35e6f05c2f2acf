#include "base/latest_writer.h"

#include <system_error>
#include <utility>

namespace orvanto {

LatestWriter::~LatestWriter() {
  finish();
}

void LatestWriter::submit(Write write) {
  std::unique_lock lock(m_mutex);
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the write runs here, late rather than never.
      lock.unlock();
      write();
      return;
    }
  }
  m_waiting = std::move(write);
  m_wake.notify_one();
}

void LatestWriter::finish() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) return;
    m_finishing = true;
  }
  m_wake.notify_one();
  m_thread.join();
  std::lock_guard lock(m_mutex);
  m_finishing = false;
}

void LatestWriter::run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_waiting.has_value() || m_finishing; });
    // What waits is written before the thread ends: the last state reaches the disk.
    if (!m_waiting) return;
    Write write = std::move(*m_waiting);
    m_waiting.reset();
    lock.unlock();
    write();
    lock.lock();
  }
}

}  // namespace orvanto
