#pragma once
// The thread that owns one sd-bus connection: it runs the connection's loop
// and the work other threads post to it, so sd-bus is used from one thread.
#include <sdbus-c++/sdbus-c++.h>
#include <sys/eventfd.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vx::ble {

class DbusLoop {
 public:
  explicit DbusLoop(std::unique_ptr<sdbus::IConnection> connection);
  ~DbusLoop();
  DbusLoop(const DbusLoop&) = delete;
  DbusLoop& operator=(const DbusLoop&) = delete;

  sdbus::IConnection& connection() { return *connection_; }
  void start();
  // Runs fn on the loop thread; dropped after stop().
  void post(std::function<void()> fn);
  // Ends the thread; work still queued is dropped.
  void stop();
  // Called once on the loop thread when the connection breaks.
  void on_broken(std::function<void()> fn) { on_broken_ = std::move(fn); }

 private:
  void run();

  std::unique_ptr<sdbus::IConnection> connection_;
  int wake_fd_ = -1;
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
  bool stopping_ = false;
  bool broken_ = false;
  std::function<void()> on_broken_;
  std::thread thread_;
};

}  // namespace vx::ble
