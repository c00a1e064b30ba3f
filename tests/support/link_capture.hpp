#pragma once
// What the key link tells the pages and its log, captured for tests: the
// runtime handle, one listener thread for the whole test program and the page
// events (through the link's, the registration's and the login's hooks). The
// link's log records are a LogRecorder's, with link_log_files().
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/runtime/runtime_handle.hpp"
#include "flows/device_registration/device_registration.hpp"
#include "flows/device_registration/registration_log_file.hpp"
#include "flows/login/login_env.hpp"
#include "key_link/bluetooth_channel.hpp"
#include "key_link/link_hooks.hpp"
#include "key_link/link_log_file.hpp"
#include "logger/log_record.hpp"
#include "support/page_event_recorder.hpp"

namespace vx::test_support {

class LinkCapture {
  // What the hooks write to. The hooks hold it too: the listener thread may
  // still deliver an event (the last command's answer, a disconnection) after
  // a test's capture has gone, and that event must land somewhere alive.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PageEvent> events;
    std::vector<std::string> notifications;
    int logouts = 0;
    std::function<ble::BleResult<std::shared_ptr<ble::Central>>()> make_central;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::function<void(const std::string&, const std::string&)> sink_;

 public:
  LinkCapture() {
    if (!try_get_runtime_handle()) {
      auto rt = std::make_shared<Runtime>(4, 4);
      set_runtime_handle(rt);
      // Kept to the end: link tasks may still run while the program exits.
      static auto* keep = new std::shared_ptr<Runtime>(rt);
      (void)keep;
    }
    static std::once_flag listener;
    std::call_once(listener,
                   [] { std::thread([] { bluetooth::listen_bluetooth_messages(); }).detach(); });
    auto sink = [state = state_](const std::string& name, const std::string& payload) {
      {
        std::lock_guard lock(state->mutex);
        state->events.push_back({name, payload});
      }
      state->changed.notify_all();
    };
    bluetooth::LinkHooks hooks;
    hooks.send_to_frontend = sink;
    hooks.send_desktop_notification = [state = state_](const std::string& text) {
      std::lock_guard lock(state->mutex);
      state->notifications.push_back(text);
    };
    hooks.make_central = [state = state_] {
      auto make = state->make_central;
      return make ? make()
                  : ble::BleResult<std::shared_ptr<ble::Central>>(err(std::string("no central")));
    };
    bluetooth::set_link_hooks(hooks);
    sink_ = sink;
  }

  // Environments for the flows a test runs beside the link: their page
  // events land here too, and a logout without a token is counted.
  bluetooth_processing::RegistrationEnv registration_env() const {
    return {sink_, [state = state_] {
              std::lock_guard lock(state->mutex);
              ++state->logouts;
            }};
  }
  login::LoginEnv login_env() const {
    login::LoginEnv env;
    env.send_to_frontend = sink_;
    return env;
  }
  ~LinkCapture() { bluetooth::set_link_hooks({}); }
  LinkCapture(const LinkCapture&) = delete;
  LinkCapture& operator=(const LinkCapture&) = delete;

  // Set by a test before the link asks for its central.
  std::function<ble::BleResult<std::shared_ptr<ble::Central>>()>& make_central =
      state_->make_central;

  std::vector<PageEvent> events() {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }
  // The payloads of one event name, in order.
  std::vector<std::string> payloads(const std::string& name) {
    std::vector<std::string> out;
    for (auto& e : events()) {
      if (e.name == name) out.push_back(e.payload);
    }
    return out;
  }
  std::vector<std::string> take_payloads(const std::string& name) {
    auto out = payloads(name);
    clear_events();
    return out;
  }
  void clear_events() {
    std::lock_guard lock(state_->mutex);
    state_->events.clear();
  }
  std::vector<std::string> notifications() {
    std::lock_guard lock(state_->mutex);
    return state_->notifications;
  }
  int logouts() {
    std::lock_guard lock(state_->mutex);
    return state_->logouts;
  }

  // Polls until pred() holds.
  static bool eventually(const std::function<bool()>& pred, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
  }
  // Woken by each event, so a benchmark's clock stops when the event comes.
  bool wait_events(const std::string& name, std::size_t n, int timeout_ms = 5000) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      std::size_t seen = 0;
      for (auto& e : state_->events) seen += e.name == name;
      return seen >= n;
    });
  }
};

// The file texts of the key link's records (link, device commands, listener,
// registration).
inline vx::testing::LogRecorder::Filter link_log_files() {
  return vx::testing::LogRecorder::files(
      {bluetooth::kLinkLogFile, bluetooth::kDeviceCommandsLogFile, bluetooth::kListenerLogFile,
       bluetooth_processing::kRegistrationLogFile});
}

// {"data":data,"type":type} as the listener writes it.
inline std::string bt_event(const std::string& type, const nlohmann::json& data) {
  return nlohmann::json{{"data", data}, {"type", type}}.dump();
}

}  // namespace vx::test_support
