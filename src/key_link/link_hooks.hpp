#pragma once
// What the key link needs of the layers above it, bound once at start-up,
// and its two timing settings.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/ble/ble.hpp"

namespace vx::bluetooth {

struct LinkHooks {
  // Emits a page event with its JSON text.
  std::function<void(const std::string& event, const std::string& payload)> send_to_frontend;
  std::function<void(const std::string& text)> send_desktop_notification;
  // Makes the BLE manager; the default is BlueZ on the system bus.
  std::function<ble::BleResult<std::shared_ptr<ble::Central>>()> make_central;
};
void set_link_hooks(LinkHooks hooks);
LinkHooks link_hooks();

struct LinkSettings {
  // VORMILEX_BLE_SCAN_TIMEOUT_MS: a scan that connected no key is stopped then.
  std::chrono::milliseconds scan_timeout{30000};
  // VORMILEX_BLE_FIRST_MESSAGE_DELAY_MS: "blefirstmessage" after acceptance.
  std::chrono::milliseconds first_message_delay{3000};
};
// Read from the environment on first use.
LinkSettings link_settings();
// Tests: replaces the values read.
void set_link_settings(LinkSettings settings);

}  // namespace vx::bluetooth
