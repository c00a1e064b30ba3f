#pragma once
// What the key link tells the pages and its log, captured for tests: the
// runtime handle, the key link under test (made anew by a test's reset, as a
// restarted program would make it) and the page events (through the link's
// sink, the registration's and the login's hooks). The link's log records
// are a LogRecorder's, with link_log_files().
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "base/runtime/runtime_handle.hpp"
#include "flows/device_registration/device_registration.hpp"
#include "flows/device_registration/registration_log_file.hpp"
#include "flows/login/login_env.hpp"
#include "key_link/key_link.hpp"
#include "key_link/link_log_texts.hpp"
#include "logger/log_record.hpp"
#include "support/block_on_task.hpp"
#include "support/page_event_recorder.hpp"

namespace vx::test_support {

class LinkCapture {
  // What the sink writes to. The link's environment holds it too: a step of
  // the link may still deliver an event (the last command's answer, a
  // disconnection) after a test's capture has gone, and that event must land
  // somewhere alive.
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
  // Shapes the environment of each new link (the end-to-end tests bind it
  // as the program does) and hears of each new link.
  using EnvShaper = std::function<void(bluetooth::KeyLinkEnv&)>;
  using LinkListener = std::function<void(const std::shared_ptr<bluetooth::KeyLink>&)>;

  LinkCapture() {
    if (!try_get_runtime_handle()) {
      auto rt = std::make_shared<Runtime>(4, 4);
      set_runtime_handle(rt);
      // Kept to the end: link tasks may still run while the program exits.
      static auto* keep = new std::shared_ptr<Runtime>(rt);
      (void)keep;
    }
    renew();
  }
  ~LinkCapture() { current() = nullptr; }
  LinkCapture(const LinkCapture&) = delete;
  LinkCapture& operator=(const LinkCapture&) = delete;

  // The link the calls below reach: the newest capture's.
  static std::shared_ptr<bluetooth::KeyLink>& current() {
    static std::shared_ptr<bluetooth::KeyLink> link;
    return link;
  }

  // A new link with these settings and the capture's sink.
  void renew(bluetooth::LinkSettings settings) {
    settings_ = settings;
    renew();
  }
  void renew() {
    bluetooth::KeyLinkEnv env = capture_env();
    if (shaper_) shaper_(env);
    link_ = bluetooth::KeyLink::create(std::move(env));
    current() = link_;
    if (listener_) listener_(link_);
  }
  void shape_links(EnvShaper shaper, LinkListener listener) {
    shaper_ = std::move(shaper);
    listener_ = std::move(listener);
    renew();
  }
  const std::shared_ptr<bluetooth::KeyLink>& link() const { return link_; }
  // The environment a new link gets from this capture.
  bluetooth::KeyLinkEnv capture_env() const {
    bluetooth::KeyLinkEnv env;
    env.runtime = get_runtime_handle();
    env.events = [send = page_sink(state_)](const bluetooth::LinkEvent& e) {
      if (auto payload = bluetooth::page_event_payload(e)) send("bluetoothevent", *payload);
    };
    env.send_desktop_notification = [state = state_](const std::string& text) {
      std::lock_guard lock(state->mutex);
      state->notifications.push_back(text);
    };
    env.make_central = [state = state_] {
      auto make = state->make_central;
      return make ? make()
                  : ble::BleResult<std::shared_ptr<ble::Central>>(err(std::string("no central")));
    };
    env.settings = settings_;
    env.login = login_env();
    return env;
  }

  // Environments for the flows a test runs beside the link: their page
  // events land here too, and a logout without a token is counted.
  bluetooth_processing::RegistrationEnv registration_env() const {
    return {page_sink(state_), [state = state_] {
              std::lock_guard lock(state->mutex);
              ++state->logouts;
            }};
  }
  login::LoginEnv login_env() const {
    login::LoginEnv env;
    env.send_to_frontend = page_sink(state_);
    return env;
  }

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

 private:
  static std::function<void(const std::string&, const std::string&)> page_sink(
      std::shared_ptr<State> state) {
    return [state](const std::string& name, const std::string& payload) {
      {
        std::lock_guard lock(state->mutex);
        state->events.push_back({name, payload});
      }
      state->changed.notify_all();
    };
  }

  bluetooth::LinkSettings settings_;
  EnvShaper shaper_;
  LinkListener listener_;
  std::shared_ptr<bluetooth::KeyLink> link_;
};

// The file texts of the key link's records (link, device commands, delivery,
// registration).
inline vx::testing::LogRecorder::Filter link_log_files() {
  return vx::testing::LogRecorder::files(
      {bluetooth::log_text::kLinkFile, bluetooth::log_text::kDeviceCommandsFile,
       bluetooth::log_text::kListenerFile, bluetooth_processing::kRegistrationLogFile});
}

// {"data":data,"type":type} as the pages get it.
inline std::string bt_event(const std::string& type, const nlohmann::json& data) {
  return nlohmann::json{{"data", data}, {"type", type}}.dump();
}

}  // namespace vx::test_support

// The link's calls as the tests make them, from a test thread, on the newest
// capture's link.
namespace vx::bluetooth {

inline KeyLink& test_link() { return *test_support::LinkCapture::current(); }

// Runs a call of the link from this thread as a caller on the runtime would:
// started here (the link takes it at once when its strand is free), waited for.
template <class T>
T call_link(Task<T> call) {
  std::future<std::optional<T>> answer;
  {
    LinkExecutor::EnterFromHere door;
    answer = boost::asio::co_spawn(LinkExecutor(get_runtime_handle()->executor()),
                                   test_support::as_optional(std::move(call)),
                                   boost::asio::use_future);
  }
  return std::move(*answer.get());
}

inline Task<void> init() { return test_link().init(); }
inline std::string connecttodevice() {
  return call_link(test_link().connecttodevice());
}
inline std::string disconnectthedevice() {
  return call_link(test_link().disconnectthedevice());
}
inline std::string isbleconnected() {
  return call_link(test_link().isbleconnected());
}
inline nlohmann::json passviewauthcommand() {
  return call_link(test_link().passviewauthcommand());
}
inline nlohmann::json startenrollprocess(std::string finger) {
  return call_link(test_link().startenrollprocess(finger));
}
inline nlohmann::json deletefingerauthcommand(SingleFingerPrint finger) {
  return call_link(test_link().deletefingerauthcommand(finger));
}
inline nlohmann::json resetdeleteprocess() {
  return call_link(test_link().resetdeleteprocess());
}
inline Task<void> reset_command_purpose() { return test_link().reset_command_purpose(); }
inline LinkSnapshot link_snapshot() {
  return call_link(test_link().snapshot());
}
// The pending purpose's text ("NONE" when none).
inline std::pair<std::string, std::uint64_t> pending_command() {
  return {purpose_text(link_snapshot().purpose), 0};
}

}  // namespace vx::bluetooth
