/*
 * Runs a D-Bus connection and a queue of posted functions on one thread, so the two never overlap.
 * Each round runs the queued work, lets the connection process its messages, then sleeps in poll
 * until the bus, its timer or the eventfd wakes it. post() and stop() may be called from other
 * threads and use the eventfd to end the sleep.
 */
#include "platform/ble/bluez/dbus_loop.hpp"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

namespace vx::ble {

DbusLoop::DbusLoop(std::unique_ptr<sdbus::IConnection> connection)
    : connection_(std::move(connection)), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DbusLoop::~DbusLoop() {
  stop();
  if (wake_fd_ >= 0) close(wake_fd_);
}

void DbusLoop::start() {
  thread_ = std::thread([this] { run(); });
}

void DbusLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    work_.push_back(std::move(fn));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(wake_fd_, &one, sizeof one);
}

void DbusLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(wake_fd_, &one, sizeof one);
  // The thread is not joinable if start() was never called or a former stop() has joined it, and a
  // thread cannot join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void DbusLoop::run() {
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // Taken out under the lock but run without it, so the work may itself call post().
      batch.swap(work_);
    }
    for (auto& fn : batch) {
      try {
        fn();
      } catch (const std::exception&) {
        // A failed call start is reported by the work itself where it can be.
      }
    }
    int timeout_ms = -1;
    pollfd fds[2] = {{-1, 0, 0}, {wake_fd_, POLLIN, 0}};
    if (!broken_) {
      try {
        while (connection_->processPendingRequest()) {
        }
        auto data = connection_->getEventLoopPollData();
        if (data.timeout_usec != std::numeric_limits<std::uint64_t>::max()) {
          timespec now{};
          clock_gettime(CLOCK_MONOTONIC, &now);
          const std::uint64_t now_us =
              static_cast<std::uint64_t>(now.tv_sec) * 1000000u + now.tv_nsec / 1000;
          // Rounded up, since 1500 us cut to 1 ms would wake too early: (1500 + 999) / 1000 gives
          // 2.
          timeout_ms = data.timeout_usec > now_us
                           ? static_cast<int>((data.timeout_usec - now_us + 999) / 1000)
                           : 0;
        }
        fds[0] = {data.fd, data.events, 0};
      } catch (const std::exception&) {
        // The bus is gone: work still runs (and fails), the owner is told once.
        broken_ = true;
        if (on_broken_) on_broken_();
        timeout_ms = 0;
      }
    }
    {
      std::lock_guard lock(mutex_);
      if (!work_.empty() || stopping_) timeout_ms = 0;
    }
    poll(fds, 2, timeout_ms);
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto n = read(wake_fd_, &count, sizeof count);
    }
  }
}

}  // namespace vx::ble
