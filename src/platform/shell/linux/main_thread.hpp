// Carrying work over to the GLib main loop and waiting for its result.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vx::shell::linux_shell {

class MainThread {
 public:
  MainThread() : id_(std::this_thread::get_id()) {}

  bool is_main() const { return std::this_thread::get_id() == id_; }
  void set_running(bool running) { running_ = running; }
  bool running() const { return running_; }

  // Runs fn on the main loop, later; safe from any thread.
  static void post(std::function<void()> fn);

  // Runs fn on the main thread and gives its result: at once on the main
  // thread, else through the loop, waiting. When the loop is not running (not
  // yet, or no more) it gives `fallback` and fn never runs.
  template <class R, class F>
  R call(F&& fn, R fallback) {
    if (is_main()) return fn();
    if (!running_) return fallback;
    struct Slot {
      std::mutex m;
      std::condition_variable cv;
      std::optional<R> value;
      bool abandoned = false;
      bool started = false;
    };
    auto slot = std::make_shared<Slot>();
    // fn lives on the caller's stack: it runs only while the caller waits.
    F* f = &fn;
    post([slot, f]() {
      {
        std::lock_guard lock(slot->m);
        if (slot->abandoned) return;
        slot->started = true;
      }
      R r = (*f)();
      std::lock_guard lock(slot->m);
      slot->value.emplace(std::move(r));
      slot->cv.notify_all();
    });
    std::unique_lock lock(slot->m);
    while (!slot->value) {
      if (slot->cv.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout &&
          !running_ && !slot->started) {
        slot->abandoned = true;
        return fallback;
      }
    }
    return std::move(*slot->value);
  }

 private:
  std::thread::id id_;
  std::atomic<bool> running_{false};
};

}  // namespace vx::shell::linux_shell
