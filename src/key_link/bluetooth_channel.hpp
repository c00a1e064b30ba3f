#pragma once
// BLUETOOTH_CHANNEL: what the link tells the pages travels as one message on
// this unbounded first-in first-out channel; one thread takes them off and
// emits each as the page event "bluetoothevent".
#include <nlohmann/json.hpp>
#include <string>

namespace vx::bluetooth {

enum class MessageKind {
  DeviceConnected,
  DeviceDisconnected,
  BleFirstMessage,
  AuthResponse,
  CommandError,
  DeviceBusy,
  FingerDeleted,
  EnrollResult,
};

struct BluetoothMessage {
  MessageKind kind;
  std::string text;
};

// Never blocks. False only if the channel were closed, which it never is.
bool send_bluetooth_message(MessageKind kind, std::string text);

// The listener: for ever takes the next message and emits its event.
void listen_bluetooth_messages();

// One message as the listener handles it (the loop's body).
void handle_bluetooth_message(const BluetoothMessage& message);

// The payload parsed, or {"raw": text} with a Warning record.
nlohmann::json parse_bluetooth_payload(const std::string& text);

}  // namespace vx::bluetooth
