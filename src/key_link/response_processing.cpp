// The key's replies: finger checks, the finger list and the slot choice of an
// enrolment, enrolment status, removal and busy replies; and their senders.
#include "flows/login/auth_done_state.hpp"
#include "key_link/bluetooth_channel.hpp"
#include "key_link/frames.hpp"
#include "key_link/link_log_file.hpp"
#include "key_link/link_hooks.hpp"
#include "key_link/link_operations.hpp"
#include "key_link/link_state.hpp"
#include "session/session_state.hpp"
#include "logger/log_record.hpp"

namespace vx::bluetooth {
namespace {

constexpr const char* P = "BluetoothBackgroundProcess process_ble_response ";

// Gives null when the reply is too short to have the field. The pointer leads into the caller's
// vector, so it must not outlive it. The reply handlers return on null before they end the claim,
// so a truncated reply leaves the command pending.
const std::string* field(const std::vector<std::string>& a, std::size_t i) {
  return i < a.size() ? &a[i] : nullptr;
}

// A failed send is logged and dropped: there is no retry, and the caller is not told.
void send_or_log(MessageKind kind, const std::string& text, const char* failure_message) {
  if (!send_bluetooth_message(kind, text)) {
    log_record(failure_message, LogLevel::Error, error_object("sending on a disconnected channel"),
               kLinkLogFile);
  }
}

// handle_ble_response: one EnrollResult.
void send_enroll_result(bool success, const char* reason, std::optional<std::string> details) {
  // The details key is present in each payload, as JSON null when there is nothing to tell.
  nlohmann::json payload = {{"commandpurpose", kEnroll},
                            {"details", details ? nlohmann::json(*details) : nlohmann::json()},
                            {"enrollsuccess", success},
                            {"reason", reason}};
  send_or_log(MessageKind::EnrollResult, payload.dump(),
              "BluetoothBackgroundProcess handle_ble_response Failed to send BluetoothMessage:");
}

// The object is returned as serialized text because details is a string: "02" becomes the text
// {"value":"02"}, which sits as a string inside the outer payload and has to be parsed a second
// time by the receiver.
std::string value_details(const std::string& value) {
  return nlohmann::json{{"value", value}}.dump();
}

// Second half of the slot choice: takes the stored slot, makes "13" the awaited reply, writes the
// frame and reports the start. The outcome of the enrolment itself arrives later through reply_13.
Task<void> send_enroll_command(std::uint64_t claim) {
  log_record("BluetoothBackgroundProcess send_enroll_command called", LogLevel::Info, kLinkLogFile);
  std::optional<std::uint8_t> slot;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Copied out so that the lock is free again before the write is awaited.
    slot = s.enroll_slot;
  }
  if (!slot) co_return;
  // choose_enroll_slot stores 0 when all five slots are taken and 6 when the list was empty and no
  // finger name matched; both end here as "slotsfull" without a write.
  if (*slot < 1 || *slot > 5) {
    if (end_claim(claim, {.enroll_state = true}))
      send_enroll_result(false, "slotsfull", std::nullopt);
    co_return;
  }
  const std::string frame = format_enroll_slot_command(*slot);
  log_record("BluetoothBackgroundProcess  send_enroll_command initiating write.", LogLevel::Info,
             kLinkLogFile);
  // Opened before the write, so "13" is already awaited by the time the key can answer; it also
  // replaces the "16" frame. False means the command has ended meanwhile, and nothing is written.
  if (!open_frame_for(claim, "13")) co_return;
  auto written = co_await write_characteristics(frame);
  if (written) {
    log_record(
        "BluetoothBackgroundProcess send_enroll_command Successfully wrote to characteristics.",
        LogLevel::Info, kLinkLogFile);
    char two[4];
    std::snprintf(two, sizeof two, "%02u", static_cast<unsigned>(*slot));
    send_enroll_result(true, "startenroll", value_details(two));
  } else {
    log_record("BluetoothBackgroundProcess send_enroll_command Failed to write characteristics:",
               LogLevel::Error, error_object(written.error()), kLinkLogFile);
    // Ending the claim also closes the frame opened above. The failure is reported only if this
    // claim still held the purpose, so a newer command's pages do not get it.
    if (end_claim(claim, {.enroll_state = true})) {
      send_enroll_result(false, "failedtowrite", std::nullopt);
    }
  }
}

// handleBleResponse: the slot of the finger to enrol.
Task<void> choose_enroll_slot(std::vector<std::string> slots, std::uint64_t claim) {
  log_record("BluetoothBackgroundProcess handleBleResponse fingerslot check enroll called",
             LogLevel::Info, nlohmann::json{{"detail", slots}}, kLinkLogFile);
  unsigned slot = 0;
  if (!slots.empty()) {
    // Takes the lowest free slot by comparing two-digit text: with "01" and "03" in use, "02" is
    // not found and slot becomes 2. With all five in use the loop ends without a hit and slot
    // stays 0.
    for (unsigned n = 1; n <= 5; ++n) {
      char two[4];
      std::snprintf(two, sizeof two, "%02u", n);
      if (std::find(slots.begin(), slots.end(), std::string(two)) == slots.end()) {
        slot = n;
        break;
      }
    }
    log_record(
        "BluetoothBackgroundProcess handleBleResponse fingerslot check enroll availableSlotNumber",
        LogLevel::Info, nlohmann::json{{"slot_number", slot}}, kLinkLogFile);
  } else {
    // An empty list leaves every slot open, so the finger's name decides; 6 lies outside the valid
    // range and stands when no name is found.
    slot = 6;
    std::optional<std::string> finger;
    {
      auto& s = link_state();
      std::lock_guard lock(s.mutex);
      finger = s.finger_to_enroll;
    }
    if (finger) {
      const char* names[] = {"THUMB", "INDEX", "MIDDLE", "RING", "LITTLE"};
      for (unsigned i = 0; i < 5; ++i) {
        // The search is case-sensitive and runs on after a hit, so a later match would win. A name
        // containing "INDEX" is found at i = 1 and gives slot 2.
        if (finger->find(names[i]) != std::string::npos) slot = i + 1;
      }
    }
    log_record(
        "BluetoothBackgroundProcess handleBleResponse fingerslot check enroll availableSlotNumber "
        "else",
        LogLevel::Info, nlohmann::json{{"available_slot", slot}}, kLinkLogFile);
  }
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // The claim was read in an earlier hold of the lock, so it is checked again here; otherwise
    // the slot could land in the state of a newer command.
    if (s.claim != claim) co_return;
    s.enroll_slot = static_cast<std::uint8_t>(slot);
  }
  co_await send_enroll_command(claim);
}

// Settles a finger check. Success needs "03" in field 1 and "01" in field 3, and passes field 4 on
// as details; otherwise field 2 gives the reason. So {"14","01","03"} ends as a failed check with
// reason "nofinger".
void reply_14(const std::vector<std::string>& a, const std::string& purpose, std::uint64_t claim) {
  log_record(std::string(P) + "Authentication response received:", LogLevel::Info,
             nlohmann::json{{"response", a}}, kLinkLogFile);
  const auto* f1 = field(a, 1);
  if (!f1) return;
  nlohmann::json payload = {{"authsuccess", false},
                            {"commandpurpose", purpose},
                            {"details", nullptr},
                            {"reason", nullptr}};
  // Nobody is logged in: no check counts.
  const bool logged_in = session::user_token() != session::kUnknown;
  // This value stands when nobody is logged in: it matches no reason below, so the command ends
  // with authsuccess false and a null reason, whatever the key answered.
  std::string status = "01";
  if (logged_in) {
    if (*f1 == "03") {
      const auto* f3 = field(a, 3);
      if (!f3) return;
      if (*f3 == "01") {
        log_record(std::string(P) + "Authentication Successful:", LogLevel::Info, kLinkLogFile);
        const auto* f4 = field(a, 4);
        if (!f4) return;
        payload["authsuccess"] = true;
        payload["details"] = *f4;
        // The check is announced to the pages through the link's own sink.
        login::mark_fingerprint_done(
            login::LoginEnv{.send_to_frontend = link_hooks().send_to_frontend});
        // For a deletion the check is only the first step, so the claim has to survive it. Closing
        // the frame keeps a repeated "14" from counting, and delete_check_claim records which
        // claim passed. For other purposes the check is the whole command.
        if (purpose != kToDeleteFinger) {
          end_claim(claim, {});
        } else {
          auto& s = link_state();
          std::lock_guard lock(s.mutex);
          if (s.claim == claim) {
            s.open_frame.reset();
            s.delete_check_claim = claim;
          }
        }
        // Sent after the state has changed, so a receiver that reacts at once finds the purpose
        // free, or the deletion marked as checked.
        send_or_log(
            MessageKind::AuthResponse, payload.dump(),
            "BluetoothBackgroundProcess process_ble_response Failed to send BluetoothMessage:");
        return;
      }
    }
    const auto* f2 = field(a, 2);
    if (!f2) return;
    status = *f2;
  }
  bool unexpected = false;
  if (status == "00") {
    log_record(std::string(P) + "Authentication Failed.", LogLevel::Warning, kLinkLogFile);
    payload["reason"] = "wrongfinger";
  } else if (status == "03") {
    payload["reason"] = "nofinger";
  } else if (status != "01") {
    // An unknown status still ends the command and is reported as a failure with a null reason;
    // only the log shows the difference.
    unexpected = true;
  }
  end_claim(claim, {.finger_to_delete = purpose == kToDeleteFinger});
  if (unexpected) {
    log_record(std::string(P) + "Unexpected response code in '14' case:.", LogLevel::Warning,
               nlohmann::json{{"response_sub_array", a}}, kLinkLogFile);
  }
  send_or_log(MessageKind::AuthResponse, payload.dump(),
              "BluetoothBackgroundProcess process_ble_response Failed to send BluetoothMessage:");
}

void reply_13(const std::vector<std::string>& a, std::uint64_t claim) {
  log_record(std::string(P) + "Enroll response received:", LogLevel::Info,
             nlohmann::json{{"response", a}}, kLinkLogFile);
  const auto* f2 = field(a, 2);
  if (!f2) return;
  struct Final {
    const char* status;
    bool success;
    const char* reason;
  };
  // These statuses finish the enrolment. The result is sent only when end_claim succeeds, so one
  // claim cannot report two endings.
  static const Final finals[] = {{"01", true, "fingerenrolled"},
                                 {"02", false, "duplicatefinger"},
                                 {"03", false, "nofinger"},
                                 {"05", false, "invalidid"},
                                 {"06", false, "duplicateid"}};
  for (const auto& f : finals) {
    if (*f2 == f.status) {
      if (end_claim(claim, {.enroll_state = true}))
        send_enroll_result(f.success, f.reason, std::nullopt);
      return;
    }
  }
  // Progress leaves the claim and its frame in place, so further "13" replies are still accepted.
  // A status that is neither final nor "04" is ignored and the enrolment stays pending.
  if (*f2 == "04") {
    const auto* f3 = field(a, 3);
    if (!f3) return;
    send_enroll_result(true, "progress", value_details(*f3));
  }
}

void reply_18(const std::vector<std::string>& a, const std::string& purpose, std::uint64_t claim) {
  log_record(std::string(P) + "remove fingerprints response received:", LogLevel::Info,
             nlohmann::json{{"response", a}}, kLinkLogFile);
  const auto* f2 = field(a, 2);
  if (!f2) return;
  nlohmann::json payload = {
      {"commandpurpose", purpose}, {"fingerdeleted", false}, {"reason", nullptr}};
  // A status outside these three leaves fingerdeleted false and reason null; the command ends all
  // the same.
  if (*f2 == "01") payload["fingerdeleted"] = true;
  if (*f2 == "00") payload["reason"] = "invalidtemplate";
  if (*f2 == "03") payload["reason"] = "invalidid";
  end_claim(claim, {.finger_to_delete = true});
  send_or_log(MessageKind::FingerDeleted, payload.dump(),
              "BluetoothBackgroundProcess process_ble_response Failed to send BluetoothMessage:");
}

void reply_20(const std::vector<std::string>& a, const std::string& purpose, std::uint64_t claim) {
  log_record(std::string(P) + "device busy response received:", LogLevel::Info,
             nlohmann::json{{"response", a}}, kLinkLogFile);
  // The purpose was copied before this call resets it to "NONE", so the message below can still
  // name the command that was turned away.
  end_claim(claim, {.finger_to_delete = true});
  log_record(std::string(P) + "device busy sending BLUETOOTH_CHANNEL message.", LogLevel::Info,
             kLinkLogFile);
  if (send_bluetooth_message(MessageKind::DeviceBusy,
                             nlohmann::json{{"commandpurpose", purpose}}.dump())) {
    log_record(std::string(P) + "device busy sending BLUETOOTH_CHANNEL Message sent successfully..",
               LogLevel::Info, kLinkLogFile);
  } else {
    log_record(std::string(P) + "device busy Failed to send BluetoothMessage:", LogLevel::Error,
               error_object("sending on a disconnected channel"), kLinkLogFile);
  }
}

}  // namespace

// Entry point for a split reply: copies the link state, lets the first message go out, drops what
// was not asked for and dispatches on field 0. The vector is taken by value because the coroutine
// can suspend during an enrolment write and needs its own strings.
Task<void> process_ble_response(std::vector<std::string> a) {
  log_record(std::string(P) + "response:", LogLevel::Info, nlohmann::json{{"str_array", a}},
             kLinkLogFile);
  std::uint64_t connection = 0;
  std::string purpose;
  std::uint64_t claim = 0;
  std::optional<OpenFrame> open;
  {
    // One hold for all four values, so purpose, claim and frame belong to the same moment. The
    // handlers pass the claim back and so notice if it has ended since.
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    connection = s.connection_number;
    purpose = s.purpose;
    claim = s.claim;
    open = s.open_frame;
  }
  // Called with the lock released, since it takes the same mutex. It precedes the filter below, so
  // even a reply that is then dropped can trigger the first message.
  ble_first_msg_prepare(connection);
  if (a.size() == 2) {
    log_record(std::string(P) + "New BLE response type detected with elements:", LogLevel::Info,
               nlohmann::json{{"str_array[0]", a[0]}, {"str_array[1]", a[1]}}, kLinkLogFile);
  }
  const std::string code = a.empty() ? std::string() : a[0];
  const bool awaited_kind =
      code == "14" || code == "16" || code == "13" || code == "18" || code == "20";
  if (awaited_kind) {
    // A reply counts only while it answers the frame the key was sent.
    const bool answers = open && open->claim == claim && (open->reply_code == code || code == "20");
    // With "16" open, a "14" is dropped while "16" and "20" pass; with no frame open all five
    // codes are dropped. Dropping leaves the frame open, so the awaited reply can still arrive.
    if (!answers) {
      log_record(std::string(P) + "Unexpected reply dropped", LogLevel::Warning,
                 nlohmann::json{{"str_array", a}}, kLinkLogFile);
      co_return;
    }
  }
  if (code == "14") {
    reply_14(a, purpose, claim);
  } else if (code == "16") {
    log_record(std::string(P) + "List of fingerprints response received:", LogLevel::Info,
               nlohmann::json{{"response", a}}, kLinkLogFile);
    if (a.size() < 2) co_return;
    std::vector<std::string> slots;
    // The slots lie between the first two fields and the last one: {"16","x","01","03","y"} gives
    // "01" and "03". The size test is needed because with two fields the range would end before it
    // begins.
    if (a.size() > 3) slots.assign(a.begin() + 2, a.end() - 1);
    // Awaited rather than spawned, so the enrol write is finished before the reader takes the next
    // reply.
    if (purpose == kEnroll) co_await choose_enroll_slot(std::move(slots), claim);
  } else if (code == "13") {
    reply_13(a, claim);
  } else if (code == "18") {
    reply_18(a, purpose, claim);
  } else if (code == "19") {
    log_record(std::string(P) + "remove all fingerprints response received:", LogLevel::Info,
               nlohmann::json{{"response", a}}, kLinkLogFile);
  } else if (code == "20") {
    reply_20(a, purpose, claim);
  } else {
    log_record(std::string(P) + "unknown response received:", LogLevel::Info,
               nlohmann::json{{"response", a}}, kLinkLogFile);
  }
}

void ble_first_msg_prepare(std::uint64_t connection) {
  log_record("BluetoothBackgroundProcess ble_first_msg_prepare called ", LogLevel::Info,
             kLinkLogFile);
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // The number check keeps a late call for an earlier connection from using up the flag of the
    // present one.
    if (s.blefirstmsg || !s.connected_peripheral || s.connection_number != connection) return;
    // Set before the send and outside its result, so a failed send is not repeated by the next
    // reply.
    s.blefirstmsg = true;
  }
  log_record("BluetoothBackgroundProcess ble_first_msg_prepare blemsg is false", LogLevel::Info,
             kLinkLogFile);
  send_or_log(MessageKind::BleFirstMessage, nlohmann::json{{"blefirstmsg", true}}.dump(),
              "BluetoothBackgroundProcess process_ble_response Failed to send BluetoothMessage:");
}

}  // namespace vx::bluetooth
