// After a passed check under TODELETEFINGER: the recognised finger must be
// the one to delete before its delete frame is written.
#include "key_link/bluetooth_channel.hpp"
#include "key_link/frames.hpp"
#include "key_link/link_log_file.hpp"
#include "key_link/link_operations.hpp"
#include "key_link/link_state.hpp"
#include "logger/log_record.hpp"

namespace vx::bluetooth {
namespace {

// Tells the pages that the check does not allow the deletion. It sends the message and changes no
// link state.
void send_finger_not_matched() {
  nlohmann::json payload = {{"authsuccess", false},
                            {"commandpurpose", kToDeleteFinger},
                            {"details", nullptr},
                            {"reason", "fingernotmatched"}};
  if (!send_bluetooth_message(MessageKind::AuthResponse, payload.dump())) {
    log_record(
        "BluetoothBackgroundProcess delete_finger_auth_compare Failed to send BluetoothMessage:",
        LogLevel::Error, error_object("sending on a disconnected channel"), kLinkLogFile);
  }
}

// Writes the delete frame under the claim the check ran on. Finger 7 gives ":04,01,07,0C@", whose
// reply code is "18".
Task<void> send_delete_finger_command(std::uint8_t finger, std::uint64_t claim) {
  const std::string frame = format_delete_finger_command(finger);
  // A deletion cancelled meanwhile writes nothing.
  if (!open_frame_for(claim, "18")) co_return;
  auto written = co_await write_characteristics(frame);
  if (written) {
    log_record(
        "delete_finger_auth_compare deletefingercommand Successfully wrote to characteristics.",
        LogLevel::Info, kLinkLogFile);
    co_return;
  }
  log_record("delete_finger_auth_compare deletefingercommand Failed to write characteristics:",
             LogLevel::Error, error_object(written.error()), kLinkLogFile);
  // Ends the claim and drops the stored finger before the pages are told, so a new command can be
  // claimed by the time they react. If the claim has already ended, no message is sent.
  if (!end_claim(claim, {.finger_to_delete = true})) co_return;
  nlohmann::json payload = {{"commandpurpose", kToDeleteFinger}, {"reason", "failedtowrite"}};
  if (send_bluetooth_message(MessageKind::CommandError, payload.dump())) {
    log_record(
        "delete_finger_auth_compare deletefingercommand CommandError sending BLUETOOTH_CHANNEL "
        "Message sent successfully..",
        LogLevel::Info, kLinkLogFile);
  } else {
    log_record(
        "delete_finger_auth_compare deletefingercommand CommandError Failed to send "
        "BluetoothMessage:",
        LogLevel::Error, error_object("sending on a disconnected channel"), kLinkLogFile);
  }
}

}  // namespace

// Decides whether the finger just recognised is the one chosen for deletion. The texts are first
// compared as 8-bit readings, then the stored id must prove to be a real number from 0 to 255
// before a frame is written.
Task<void> delete_finger_auth_compare(std::string authdoneslot) {
  std::optional<SingleFingerPrint> finger;
  std::uint64_t claim = 0;
  {
    // Finger and claim are read under one lock, so they describe the same pending command.
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    finger = s.finger_to_delete;
    // Zero stands for no check. The claim is taken over only if the one the check ran under is
    // still current; a newer command leaves it at 0.
    if (s.delete_check_claim != 0 && s.delete_check_claim == s.claim) claim = s.claim;
  }
  if (!finger) {
    send_finger_not_matched();
    co_return;
  }
  // The check's claim ended (reset, disconnection): nothing more happens.
  if (claim == 0) co_return;
  log_record("BluetoothBackgroundProcess delete_finger_auth_compare", LogLevel::Info,
             nlohmann::json{{"authdoneslot", authdoneslot},
                            {"finger_delete_details", single_finger_print_to_value(*finger)}},
             kLinkLogFile);
  // Compared as numbers, so "007" matches "7". Two failures of the same kind also compare equal,
  // for instance "300" and "400" as too large, which is why the stored id is read again below.
  const U8Reading seen = read_u8_decimal(authdoneslot);
  const U8Reading wanted = read_u8_decimal(finger->deviceFingerprintId);
  if (!(seen == wanted)) {
    send_finger_not_matched();
    co_return;
  }
  // The wider reading separates the equal failures: "abc" stops here as no number, while "400" is
  // read and then stopped by the range test.
  const I32Reading id = read_i32_decimal(finger->deviceFingerprintId);
  if (!id.value) {
    log_record("BluetoothBackgroundProcess delete_finger_auth_compare parsedfingeridresult Error",
               LogLevel::Error, error_object(id.error), kLinkLogFile);
    send_finger_not_matched();
    co_return;
  }
  // Its low 8 bits would name another finger.
  if (*id.value < 0 || *id.value > 255) {
    send_finger_not_matched();
    co_return;
  }
  // The range test above makes this cast lossless.
  co_await send_delete_finger_command(static_cast<std::uint8_t>(*id.value), claim);
}

}  // namespace vx::bluetooth
