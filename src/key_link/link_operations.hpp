#pragma once
// The operations of the background process that its parts call on each other.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/ble.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::bluetooth {

// Starts a task on the runtime without awaiting it.
void spawn_link_task(Task<void> task, const char* name);

Task<void> init();
Task<void> connect_to_specific_ble_device();
Task<void> disconnect_ble_device();

// Writes one frame to the accepted key with response; the error is its text.
Task<ble::BleResult<Unit>> write_characteristics(std::string command);
// The reader of the accepted key's notifications; each reply is processed
// whole (with the writes it starts) before the next is read.
Task<void> listen_for_notifications(std::shared_ptr<ble::Peripheral> key, std::uint64_t connection);
Task<void> process_ble_response(std::vector<std::string> str_array);
// Sends the first message once per connection (test and set in one step).
void ble_first_msg_prepare(std::uint64_t connection);
Task<void> delete_finger_auth_compare(std::string authdoneslot);

// The key is gone: the pending state ends and the pages are told.
void release_connected_key(const std::string& id);

}  // namespace vx::bluetooth
