#pragma once
// A virtual clock, hand-run threads and timers, and the in-memory input layer
// around one CtrlClickTyping, with every log record it makes.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "support/doubles/memory_input.hpp"
#include "typing/ctrl_click_typing.hpp"
#include "typing/typing_log.hpp"
#include "logger/log_record.hpp"

namespace vx::typing::test {

using namespace std::chrono_literals;
using input::MouseButton;
using input::MouseEvent;
using input::MouseEventKind;

struct LoggedAt {
  vx::testing::RecordedLog record;
  Clock::duration at;
};

class FakeWorld {
 public:
  // The recorder's filter sees each record at its call, which is when the
  // virtual clock is read; the world keeps the records itself.
  FakeWorld()
      : input(std::make_shared<input::MemoryInput>()),
        recorder_([this](const vx::testing::RecordedLog& r) {
          if (r.file != kTypingSourceFile) return false;
          std::lock_guard lock(mutex_);
          logs_.push_back({r, now_ - start_});
          return false;
        }) {}

  // Sleeping moves the virtual clock on; timers run only through advance().
  TypingEnv env() {
    TypingEnv e;
    e.input = input;
    e.now = [this] {
      std::lock_guard lock(mutex_);
      return now_;
    };
    e.sleep_for = [this](std::chrono::milliseconds d) {
      std::lock_guard lock(mutex_);
      now_ += d;
    };
    e.start_thread = [this](std::function<void()> f) {
      std::lock_guard lock(mutex_);
      threads_.push_back(std::move(f));
    };
    e.run_after = [this](std::chrono::milliseconds d, std::function<void()> f) {
      std::lock_guard lock(mutex_);
      timers_.push_back({now_ + d, std::move(f)});
    };
    return e;
  }

  Clock::duration elapsed() {
    std::lock_guard lock(mutex_);
    return now_ - start_;
  }

  std::size_t started_threads() {
    std::lock_guard lock(mutex_);
    return threads_started_ + threads_.size();
  }

  // Runs the started threads one after the other on this thread.
  void run_threads() {
    for (;;) {
      std::function<void()> f;
      {
        std::lock_guard lock(mutex_);
        if (threads_.empty()) return;
        f = std::move(threads_.front());
        threads_.pop_front();
        ++threads_started_;
      }
      f();
    }
  }

  void advance(Clock::duration d) {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      now_ += d;
      for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->first <= now_) {
          due.push_back(std::move(it->second));
          it = timers_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& f : due) f();
  }

  std::vector<LoggedAt> logs() {
    std::lock_guard lock(mutex_);
    return logs_;
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (auto& l : logs()) out.push_back(l.record.message);
    return out;
  }
  std::size_t count(const std::string& message) {
    std::size_t n = 0;
    for (auto& l : logs()) n += l.record.message == message;
    return n;
  }
  std::optional<LoggedAt> find(const std::string& message) {
    for (auto& l : logs()) {
      if (l.record.message == message) return l;
    }
    return std::nullopt;
  }
  void clear_logs() {
    std::lock_guard lock(mutex_);
    logs_.clear();
  }

  std::shared_ptr<input::MemoryInput> input;

 private:
  std::mutex mutex_;
  Clock::time_point start_ = Clock::time_point{} + 1000h;
  Clock::time_point now_ = start_;
  std::deque<std::function<void()>> threads_;
  std::size_t threads_started_ = 0;
  std::vector<std::pair<Clock::time_point, std::function<void()>>> timers_;
  std::vector<LoggedAt> logs_;
  vx::testing::LogRecorder recorder_;
};

inline MouseEvent press(MouseButton b) { return {MouseEventKind::Press, b}; }
inline MouseEvent release(MouseButton b) { return {MouseEventKind::Release, b}; }

// A Ctrl+left click: Ctrl down at the press, up again after the release.
inline void ctrl_click(FakeWorld& w) {
  w.input->set_ctrl(true);
  w.input->emit(press(MouseButton::Left));
  w.input->emit(release(MouseButton::Left));
  w.input->set_ctrl(false);
}

}  // namespace vx::typing::test
