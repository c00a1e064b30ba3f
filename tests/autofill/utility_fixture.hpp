/*
 * Builds one self-contained world per test, whose constructor points the callbacks of UtilityEnv
 * at the world's own members. A test sets rows, auth, sender or the chat values, passes env to the
 * code under test through run, and then reads events, waits and logs. The callbacks read those
 * inputs when called, so a change between two calls takes effect, but they read them without a
 * lock, so none may change while a task runs. They also hold a plain pointer to the world, which
 * must outlive every use of env.
 */
#pragma once
// A utility environment over the in-memory shell: recorded page events, log
// records and timer waits, scripted credential rows, a recording extension
// server. Waits are recorded, not slept, so a test checks their order fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/doubles/memory_app.hpp"
#include "logger/log_record.hpp"
#include "base/runtime/runtime.hpp"
#include "autofill/autofill_log.hpp"
#include "autofill/utility_env.hpp"
#include "autofill/window_to_open.hpp"

namespace vx::autofill::testing {

// The payload stays the text that was sent, so a test can check the order of its keys.
struct SentEvent {
  std::string event;
  std::string payload;
};

// Frames an extension server would have sent, by client id.
class RecordingSender : public ExtensionSender {
 public:
  explicit RecordingSender(std::vector<std::string> clients) : clients_(std::move(clients)) {}

  // The frame is recorded even for an unknown client; only the answer differs. With clients {"a"},
  // a message to "b" adds a frame and gives false.
  Task<bool> send_msg_client(std::string client_id, std::string text) override {
    std::lock_guard lock(mutex_);
    const bool known = std::find(clients_.begin(), clients_.end(), client_id) != clients_.end();
    frames_.push_back({client_id, text});
    co_return known;
  }
  // Calls frame_for once per client with the mutex held, so that function must not call back into
  // this sender. A broadcast to no clients adds no frame but is still counted.
  Task<void> send_msg_all(std::function<std::string(const std::string&)> frame_for) override {
    std::lock_guard lock(mutex_);
    ++broadcasts_;
    for (const auto& id : clients_) frames_.push_back({id, frame_for(id)});
    co_return;
  }

  std::vector<std::pair<std::string, std::string>> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  int broadcasts() const {
    std::lock_guard lock(mutex_);
    return broadcasts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> clients_;
  std::vector<std::pair<std::string, std::string>> frames_;
  int broadcasts_ = 0;
};

// The order is fixed, because tests pick entries by index: 1 is the button, 2 the form.
// window_table(2) gives the splash screen and the button, and more than four entries are never
// given.
inline std::vector<shell::WindowConfig> window_table(std::size_t entries) {
  std::vector<shell::WindowConfig> table;
  const char* labels[] = {"splashscreen", "utilitybutton", "utilitybuttonform", "launchwebview"};
  const char* pages[] = {"splashscreen.html", "utilityButton.html", "utilityButtonForms.html",
                         "about:blank"};
  for (std::size_t i = 0; i < entries && i < 4; ++i) {
    shell::WindowConfig c;
    c.label = labels[i];
    c.url = i == 3 ? shell::WindowUrl::external(pages[i]) : shell::WindowUrl::app(pages[i]);
    // Only the form differs in size, 360 by 420 against 60 by 60, and it alone starts hidden.
    c.width = i == 2 ? 360 : 60;
    c.height = i == 2 ? 420 : 60;
    c.visible = i != 2;
    table.push_back(c);
  }
  return table;
}

// What the handle callback answers: the app, a success that holds nothing, or an error. None and
// Error are kept apart because the code under test treats them differently.
enum class Handle { Present, None, Error };

class UtilityWorld {
  // First, so that it sees the records of everything built after it.
  vx::testing::LogRecorder recorder_;

 public:
  explicit UtilityWorld(std::size_t table_entries = 4, Handle handle = Handle::Present)
      : recorder_(vx::testing::LogRecorder::files({kLogFile, vx::kConsoleTarget})),
        app(std::make_shared<shell::memory::MemoryApp>(window_table(table_entries))),
        state(std::make_shared<SharedState>()),
        handle_(handle) {
    // The screen to open is kept outside the world, so it is cleared here lest one test see what
    // another stored.
    store_window_to_open(std::nullopt);
    env.app_handle = [this]() -> AppResult<std::optional<shell::AppPtr>> {
      switch (handle_) {
        case Handle::None:
          return std::optional<shell::AppPtr>{};
        case Handle::Error:
          return err(AppError::lock("Failed to lock APP_HANDLE: poisoned lock"));
        case Handle::Present:
          break;
      }
      return std::optional<shell::AppPtr>{app};
    };
    env.send_to_frontend = [this](const std::string& e, const std::string& p) {
      std::lock_guard lock(mutex_);
      events_.push_back({e, p});
    };
    env.state = state;
    env.search_pass_by_url = [this](std::string url) -> Task<AppResult<std::vector<Pass>>> {
      {
        std::lock_guard lock(mutex_);
        searched_.push_back(url);
      }
      // Gives a copy of rows, so that repeated searches get the same answer.
      co_return rows;
    };
    // Answers the record as it is at the time of the call, so a test may change auth between two
    // commands.
    env.auth_done = [this]() { return auth; };
    env.extension_server = [this]() -> std::shared_ptr<ExtensionSender> { return sender; };
    env.wait = [this](std::chrono::milliseconds d) -> Task<void> {
      std::lock_guard lock(mutex_);
      waits_.push_back(d);
      co_return;
    };
    env.chat_key = [this]() { return chat_key; };
    env.chat_url = [this]() { return chat_url; };
    env.spawn = [this](Task<void> task) { runtime_.spawn(std::move(task), "test task"); };
  }

  // Results are not default-constructible, which the runtime's future needs.
  template <class T>
  T run(Task<T> task) {
    // A void task has no result to wrap and runs as it is. Any other result travels inside an
    // optional, which is empty until the task ends, and is moved out of it here.
    if constexpr (std::is_void_v<T>) {
      runtime_.block_on(std::move(task));
    } else {
      return std::move(*runtime_.block_on(as_optional(std::move(task))));
    }
  }

  std::vector<SentEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> log_messages() const {
    std::vector<std::string> out;
    for (const auto& r : logs()) out.push_back(r.message);
    return out;
  }
  // This module's records and the console facade's.
  std::vector<vx::testing::RecordedLog> logs() const { return recorder_.records(); }
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

  std::shared_ptr<shell::memory::MemoryApp> app;
  std::shared_ptr<SharedState> state;
  UtilityEnv env;
  // An empty success by default, so a search finds nothing until a test sets rows.
  AppResult<std::vector<Pass>> rows = std::vector<Pass>{};
  AuthDoneStruct auth;
  std::shared_ptr<ExtensionSender> sender;
  std::string chat_key;
  std::string chat_url;

 private:
  template <class T>
  static Task<std::optional<T>> as_optional(Task<T> task) {
    co_return co_await std::move(task);
  }

  Handle handle_;
  Runtime runtime_{2, 2};
  // Guards the recorded lists, which callbacks may fill from the runtime's threads; mutable so
  // that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<SentEvent> events_;
  std::vector<std::chrono::milliseconds> waits_;
  std::vector<std::string> searched_;
};

}  // namespace vx::autofill::testing
