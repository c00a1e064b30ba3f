#pragma once
// The BLE central on BlueZ over the system bus (DBUS_SYSTEM_BUS_ADDRESS when
// set). One thread owns the D-Bus connection and runs its loop; every call is
// made there with a time-out, and results and events are handed to the
// awaiting tasks on their own executors, so no worker ever blocks on D-Bus.
#include <chrono>
#include <memory>

#include "platform/ble/ble.hpp"

namespace vx::ble {

struct BluezOptions {
  std::chrono::milliseconds call_timeout{10000};
  std::chrono::milliseconds connect_timeout{25000};
  // How long discovery waits for the device's services to be resolved.
  std::chrono::milliseconds services_timeout{20000};
};

// Fails with a text when the bus cannot be reached or org.bluez does not
// answer; the caller then runs without BLE.
BleResult<std::shared_ptr<Central>> create_bluez_central(BluezOptions options = {});

}  // namespace vx::ble
