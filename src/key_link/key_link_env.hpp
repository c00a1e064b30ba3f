#pragma once
// What the key link is given by the program (or a test): the runtime its
// strand and blocking calls run on, the sink of its page events, the desktop
// notification, the BLE manager's maker, its two timing settings and the
// login's environment.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "key_link/link_events.hpp"
#include "platform/ble/ble.hpp"

namespace vx::bluetooth {

struct LinkSettings {
  // VORMILEX_BLE_SCAN_TIMEOUT_MS: a scan that connected no key is stopped then.
  std::chrono::milliseconds scan_timeout{30000};
  // VORMILEX_BLE_FIRST_MESSAGE_DELAY_MS: "blefirstmessage" after acceptance.
  std::chrono::milliseconds first_message_delay{3000};
};
// The settings from the environment; a value that is no number of
// milliseconds (1 ms to one day) gives the default with one record.
LinkSettings link_settings_from_environment();

struct KeyLinkEnv {
  std::shared_ptr<Runtime> runtime;
  LinkEventSink events;
  std::function<void(const std::string& text)> send_desktop_notification;
  // Makes the BLE manager (BlueZ on the system bus in the program).
  std::function<ble::BleResult<std::shared_ptr<ble::Central>>()> make_central;
  LinkSettings settings;
  // The login's environment: a finger accepted while logged in is the
  // fingerprint's part of the authentication, written and announced there.
  login::LoginEnv login;
};

}  // namespace vx::bluetooth
