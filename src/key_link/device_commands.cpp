/*
 * Turns each request of the pages into work on the BLE link and answers without waiting for that
 * work. The check, enrol and delete commands first claim the link, so one command is pending at a
 * time, and a refused claim gets the busy answer. A granted claim's number travels with a spawned
 * device_task, which opens the awaited reply, writes the frame and reports a failed write as a
 * CommandError message. The resets end the pending command directly, and the connection state is
 * shared with the link under its mutex.
 */
#include "key_link/device_commands.hpp"

#include "flows/device_registration/registered_device.hpp"
#include "key_link/bluetooth_channel.hpp"
#include "key_link/frames.hpp"
#include "key_link/link_log_file.hpp"
#include "key_link/link_operations.hpp"
#include "key_link/link_state.hpp"
#include "logger/log_record.hpp"

namespace vx::bluetooth {
namespace {

nlohmann::json busy_answer() {
  return {{"message", "Device busy"}, {"reason", "devicebusy"}, {"result", "error"}};
}
nlohmann::json sent_answer() { return {{"message", "Command sent"}, {"result", "ok"}}; }

// The device task of a claimed command: open the awaited reply, write the
// frame; a failed write ends the claim and tells the pages.
Task<void> device_task(std::string label, std::string purpose, std::string frame,
                       std::uint64_t claim, EndWhat on_failure) {
  const std::string prefix = "front_commands " + label + " ";
  // The reply is opened before the write because the key may answer before the write returns.
  // Dereferencing the code needs a frame with a known start: the check frame ":03,00,03@" gives
  // "14" and the list frame ":06,00,06@" gives "16". When the claim no longer holds, nothing is
  // written.
  if (!open_frame_for(claim, *reply_code_for_frame(frame))) co_return;
  auto written = co_await write_characteristics(frame);
  if (written) {
    log_record(prefix + (purpose == kPassViewAuthCheck ? "DeviceConnected " : "") +
                   "Successfully wrote to characteristics.",
               LogLevel::Info, kDeviceCommandsLogFile);
    co_return;
  }
  log_record(prefix + "Failed to write characteristics:", LogLevel::Error,
             error_object(written.error()), kDeviceCommandsLogFile);
  // A claim that has already ended elsewhere is not reported, so the pages get no CommandError for
  // a command they have reset.
  if (!end_claim(claim, on_failure)) co_return;
  nlohmann::json payload = {{"commandpurpose", purpose}, {"reason", "failedtowrite"}};
  if (send_bluetooth_message(MessageKind::CommandError, payload.dump())) {
    log_record(prefix + "CommandError sending BLUETOOTH_CHANNEL Message sent successfully..",
               LogLevel::Info, kDeviceCommandsLogFile);
  } else {
    log_record(prefix + "CommandError Failed to send BluetoothMessage:", LogLevel::Error,
               error_object("sending on a disconnected channel"), kDeviceCommandsLogFile);
  }
}

// Takes the pointer by value so that the peripheral outlives the disconnect. The result is dropped
// because nobody waits for it.
Task<void> disconnect_key(std::shared_ptr<ble::Peripheral> key) {
  (void)co_await key->disconnect();
}

}  // namespace

std::string connecttodevice() {
  // The text returned says that the attempt has begun, not that it succeeded.
  spawn_link_task(connect_to_specific_ble_device(), "connect_to_specific_ble_device");
  return "Connection in progress...";
}

std::string disconnectthedevice() {
  spawn_link_task(disconnect_ble_device(), "disconnect_ble_device");
  return "disconnection in progress...";
}

std::string isbleconnected() {
  std::optional<std::pair<std::string, std::string>> device;
  bool first = false;
  {
    // Both values are copied under one lock, so the device and its first-message flag belong to
    // the same moment; the JSON is built after the lock is released.
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    device = s.connected_device;
    first = s.blefirstmsg;
  }
  // Without a device the flag is reported as false whatever the state still holds, and the name
  // becomes "none".
  nlohmann::json answer = {{"blefirstmsg", device ? first : false},
                           {"device_name", device ? device->second : std::string("none")},
                           {"is_connected", device.has_value()}};
  return answer.dump();
}

nlohmann::json passviewauthcommand() {
  // Unlike the enrol and delete commands, a refused check also sends a DeviceBusy message naming
  // the purpose that holds the link.
  auto claim = claim_command(kPassViewAuthCheck);
  if (!claim) {
    (void)send_bluetooth_message(MessageKind::DeviceBusy,
                                 nlohmann::json{{"commandpurpose", claim.pending}}.dump());
    return busy_answer();
  }
  // The empty last argument asks for no stored finger to be dropped if the write fails; a check
  // brings none of its own.
  spawn_link_task(
      device_task("passviewauthcommand", kPassViewAuthCheck, kCheckFingerFrame, claim.number, {}),
      "passviewauthcommand");
  return sent_answer();
}

nlohmann::json startenrollprocess(std::string fingertoenroll) {
  // The finger is handed over together with the claim, so a refused request does not replace the
  // finger of the command in progress.
  auto claim = claim_command(kEnroll, std::nullopt, std::move(fingertoenroll));
  if (!claim) return busy_answer();
  // Enrolment begins by asking for the finger list. If that write fails, the finger stored with
  // the claim is dropped along with it.
  spawn_link_task(device_task("startenrollprocess", kEnroll, kListFingersFrame, claim.number,
                              {.finger_to_enroll = true}),
                  "startenrollprocess");
  return sent_answer();
}

nlohmann::json deletefingerauthcommand(SingleFingerPrint fingertodelete) {
  auto claim = claim_command(kToDeleteFinger, std::move(fingertodelete));
  if (!claim) return busy_answer();
  // A deletion starts with the same check frame as a plain check; the delete frame is written
  // later, once the recognised finger has been compared with the stored one.
  spawn_link_task(device_task("deletefingercommand", kToDeleteFinger, kCheckFingerFrame,
                              claim.number, {.finger_to_delete = true}),
                  "deletefingercommand");
  return sent_answer();
}

nlohmann::json resetdeleteprocess() {
  log_record("front_commands resetdeleteprocess called", LogLevel::Info, kDeviceCommandsLogFile);
  // Ends whichever command is pending, not just a deletion, and drops the finger to delete as
  // well.
  end_pending_command({.finger_to_delete = true});
  return {{"message", "Delete state reset"}, {"result", "ok"}};
}

Task<void> reset_command_purpose() {
  // With no flag set, the command ends but the stored fingers are not asked to be cleared.
  end_pending_command({});
  co_return;
}

Task<void> start_ble() { co_await init(); }

void forget_fingerprint_key() {
  bluetooth_processing::forget_registered_device();
  std::shared_ptr<ble::Peripheral> key;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Copied under the lock and used after it, so the mutex is not held while the disconnect task
    // is spawned.
    key = s.connected_peripheral;
  }
  // Released as any disconnection when the central reports it.
  if (key) spawn_link_task(disconnect_key(key), "logout disconnect");
}

}  // namespace vx::bluetooth
