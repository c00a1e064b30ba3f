// The accepted key's notifications and replies: finger checks, the finger
// list and the slot choice of an enrolment, enrolment status, removal and
// busy replies, and the deletion that follows a passed check.
#include <algorithm>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>

#include "flows/login/auth_done_state.hpp"
#include "key_link/frames.hpp"
#include "key_link/key_link.hpp"
#include "key_link/link_log_texts.hpp"
#include "logger/log_record.hpp"
#include "session/session_state.hpp"

namespace vx::bluetooth {

namespace lt = log_text;
using nlohmann::json;

namespace {


// Gives null past the end instead of reading outside the vector, so each handler can test a field
// before using it. The pointer points into the caller's vector and is good only while that vector
// lives unchanged.
const std::string* field(const std::vector<std::string>& a, std::size_t i) {
  return i < a.size() ? &a[i] : nullptr;
}

// Starts from an explicit array so that no bytes give [] and not null. The bytes 0x31 0x34 give
// [49,52].
json bytes_json(const std::vector<std::uint8_t>& bytes) {
  json a = json::array();
  for (auto b : bytes) a.push_back(b);
  return a;
}

// The buffer holds three digits and the terminator. The callers pass 1 to 5, so 3 gives "03", the
// form in which slots are compared and reported.
std::string two_digits(unsigned n) {
  char two[4];
  std::snprintf(two, sizeof two, "%02u", n);
  return two;
}

// The reply a code answers; "20" (busy) answers whichever is open.
bool answers(const std::string& code, AwaitedReply awaited) {
  // With no frame open even "20" is refused, so this test has to stand before the busy one.
  if (awaited == AwaitedReply::None) return false;
  if (code == "20") return true;
  return (code == "14" && awaited == AwaitedReply::Check) ||
         (code == "16" && awaited == AwaitedReply::FingerList) ||
         (code == "13" && awaited == AwaitedReply::Enrolment) ||
         (code == "18" && awaited == AwaitedReply::Removal);
}

}  // namespace

// --- the notification reader --------------------------------------------------

Task<void> KeyLink::enter_strand_from_here() {
  // The coroutine's resumption becomes the handler given to dispatch. The door is a flag of this
  // thread, open until dispatch returns: with the strand free the coroutine goes on right here,
  // otherwise the handler waits its turn on the strand.
  auto initiate = [this](auto handler) {
    LinkExecutor::EnterFromHere door;
    boost::asio::dispatch(strand_, std::move(handler));
  };
  co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
      std::move(initiate), boost::asio::use_awaitable);
}

// Runs for one connection: it finds the notify characteristic, subscribes and handles values one
// after another until the stream ends or the key is gone. The connection number goes along with
// each value, so a reader left over from an earlier connection can't have its values counted.
Task<void> KeyLink::read_notifications(std::shared_ptr<ble::Peripheral> key,
                                       std::uint64_t connection) {
  if (!key) {
    log_.error(lt::kReaderNoKey);
    co_return;
  }
  // Two layers: a failed call ends the reader without a record, while a call that succeeds without
  // properties or without a name goes on with the placeholder name.
  auto props = co_await key->properties();
  if (!props) co_return;
  auto connected = co_await key->is_connected();
  if (!connected) co_return;
  std::string name = lt::kUnknownName;
  if (*props && (*props)->local_name) name = *(*props)->local_name;
  log_.info(lt::kReaderPeripheral, json{{"local_name", name}, {"is_connected", *connected}});
  if (!*connected) {
    log_.error(lt::kReaderDisconnected);
    co_return;
  }
  log_.info(lt::kReaderConnected);
  for (const auto& c : key->characteristics()) {
    log_.info(lt::kReaderChecking, json{{"characteristic", ble::characteristic_text(c)}});
    // The service is compared as well as the characteristic, and the notify flag must be set; the
    // rest are passed over without a subscription.
    if (c.uuid != kNotifyUuid || c.service_uuid != kServiceUuid || !c.flags.notify) continue;
    log_.info(lt::kReaderSubscribing, json{{"characteristic.uuid", c.uuid}});
    // The stream first, so no value between the subscription and it is lost.
    auto stream = co_await key->notifications();
    if (!stream) co_return;
    auto subscribed = co_await key->subscribe(c);
    if (!subscribed) co_return;
    for (;;) {
      auto n = co_await (*stream)->pop();
      // The stream hands a value over on the bus thread.
      co_await enter_strand_from_here();
      // An empty pop means the stream ended. It is tested after the strand is entered, so what
      // follows the loop also runs there.
      if (!n) break;
      // Holding covers the whole handling, frame writes included, so the event leaves before its
      // records are written.
      log_.hold();
      co_await handle_notification(key, connection, name, *n);
      log_.release();
      // Asked after the handling, so a value popped just before a disconnection is still handled.
      auto still = co_await key->is_connected();
      if (!still || !*still) {
        log_.info(lt::kReaderDisconnected);
        // Leaves the inner loop only; the search goes on with the next characteristic.
        break;
      }
    }
  }
}

// A value passes the gates in order: source, UTF-8, length, frame form. One that is dropped leaves
// the claim and the awaited reply as they were, so the proper reply can still arrive. The
// connection number is compared besides the pointer because the same object could serve a later
// connection.
Task<void> KeyLink::handle_notification(const std::shared_ptr<ble::Peripheral>& key,
                                        std::uint64_t connection, const std::string& name,
                                        const ble::Notification& n) {
  // Only the accepted key's own notify characteristic is heard.
  const bool accepted = key_phase_ == KeyPhase::Accepted && key_ == key && connection_ == connection;
  if (n.uuid != kNotifyUuid || n.service_uuid != kServiceUuid || !accepted) {
    log_.warning(lt::kOtherSource, json{{"service", n.service_uuid}, {"uuid", n.uuid}});
    co_return;
  }
  log_.info(lt::kNotificationReceived, json{{"notification", bytes_json(n.value)}});
  log_.info(lt::kReceivedFrom,
       json{{"local_name", name}, {"data.uuid", n.uuid}, {"data.value", bytes_json(n.value)}});
  // Tested before the bytes become text, because the text goes into JSON records and the JSON
  // library throws when it dumps invalid UTF-8.
  if (!is_valid_utf8(n.value)) {
    log_.error(lt::kNotUtf8);
    co_return;
  }
  if (n.value.size() < 3) {
    log_.error(lt::kTooShort);
    co_return;
  }
  const std::string text(n.value.begin(), n.value.end());
  if (auto problem = frame_problem(text)) {
    log_.error(lt::kMalformed, json{{"error", *problem}, {"frame", text}});
    co_return;
  }
  auto fields = split_reply_fields(text);
  log_.info(lt::kResponseReceived, json{{"str_array", fields}});
  co_await process_reply(std::move(fields));
}

// --- the replies --------------------------------------------------------------

void KeyLink::first_message(std::uint64_t connection) {
  // Written for every call, also for one that sends nothing. The caller's connection number makes
  // a late call for an earlier connection do nothing.
  log_.info(lt::kFirstMessageCalled);
  // Tested and set in one step: once per connection.
  if (first_message_sent_ || key_phase_ != KeyPhase::Accepted || connection_ != connection) return;
  // Set before the event goes out, so a call made while the sink runs finds it set.
  first_message_sent_ = true;
  log_.info(lt::kFirstMessageFalse);
  emit(FirstMessage{});
}

// Sends a reply to the handler of its code. Only a reply that fits the open frame gets to a
// handler that can end the claim.
Task<void> KeyLink::process_reply(std::vector<std::string> a) {
  log_.info(lt::kResponse, json{{"str_array", a}});
  // Purpose, claim and awaited reply are copied before anything is emitted or awaited. The
  // handlers work with these copies and can tell from the claim whether the command is still the
  // pending one.
  const Purpose purpose = purpose_;
  const std::uint64_t claim = claim_;
  const AwaitedReply awaited = awaited_;
  // Comes before the reply is judged, so the pages hear the first message ahead of the reply's own
  // event, and also when the reply is then dropped.
  first_message(connection_);
  if (a.size() == 2) {
    log_.info(lt::kNewResponseType, json{{"str_array[0]", a[0]}, {"str_array[1]", a[1]}});
  }
  // A reply without fields gets an empty code, which ends in the unknown branch.
  const std::string code = a.empty() ? std::string() : a[0];
  // "19" is not in this list: it is logged whether or not a frame is open, and it changes nothing.
  const bool awaited_kind =
      code == "14" || code == "16" || code == "13" || code == "18" || code == "20";
  // A reply counts only while it answers the frame the key was sent.
  if (awaited_kind && !answers(code, awaited)) {
    // The claim stays open. For example, a "14" that comes while a removal is awaited is dropped,
    // and the "18" after it still counts.
    log_.warning(lt::kUnexpectedReply, json{{"str_array", a}});
    co_return;
  }
  if (code == "14") {
    co_await check_reply(a, purpose, claim);
  } else if (code == "16") {
    log_.info(lt::kListReceived, json{{"response", a}});
    if (a.size() < 2) co_return;
    std::vector<std::string> slots;
    // The slots lie between the first two fields and the last one: of five fields, those at index
    // 2 and 3 are taken. With three fields or fewer the list stays empty, and the slot is then
    // chosen from the finger's name.
    if (a.size() > 3) slots.assign(a.begin() + 2, a.end() - 1);
    if (purpose == Purpose::Enroll) co_await choose_enroll_slot(std::move(slots), claim);
  } else if (code == "13") {
    enrolment_reply(a, claim);
  } else if (code == "18") {
    removal_reply(a, purpose, claim);
  } else if (code == "19") {
    log_.info(lt::kRemoveAllReceived, json{{"response", a}});
  } else if (code == "20") {
    busy_reply(a, purpose, claim);
  } else {
    log_.info(lt::kUnknownReceived, json{{"response", a}});
  }
}

// A check passes when field 1 is "03" and field 3 is "01"; field 4 then names the recognised
// finger. Otherwise field 2 gives the reason for the failure. A reply too short for the field it
// needs emits nothing and leaves the claim open.
Task<void> KeyLink::check_reply(const std::vector<std::string>& a, Purpose purpose,
                                std::uint64_t claim) {
  log_.info(lt::kAuthReceived, json{{"response", a}});
  const auto* f1 = field(a, 1);
  if (!f1) co_return;
  AuthResponse answer{false, purpose, std::nullopt, std::nullopt};
  // Nobody is logged in: no check counts.
  const bool logged_in = session::user_token() != session::kUnknown;
  // Stays "01" when nobody is logged in, which leads to a failed answer without a reason and
  // without a warning.
  std::string status = "01";
  if (logged_in) {
    if (*f1 == "03") {
      const auto* f3 = field(a, 3);
      if (!f3) co_return;
      if (*f3 == "01") {
        log_.info(lt::kAuthSuccessful);
        const auto* f4 = field(a, 4);
        if (!f4) co_return;
        answer.authsuccess = true;
        answer.details = *f4;
        // Marked before the event goes out, so the login's state is already set when a page reacts
        // to it.
        login::mark_fingerprint_done(env_.login);
        if (purpose != Purpose::ToDeleteFinger) {
          // The claim ends before the event, so whoever handles the event finds the command
          // finished.
          end_claim(claim, {});
          emit(answer);
          co_return;
        }
        // The deletion goes on under the same claim, once the finger is compared.
        if (is_pending(claim)) {
          // With nothing awaited, a second "14" during the deletion is dropped. The flag below
          // hands the claim on: the comparison takes the claim as live only while it is set.
          awaited_ = AwaitedReply::None;
          check_passed_ = true;
        }
        emit(answer);
        co_await delete_finger_auth_compare(*f4);
        co_return;
      }
    }
    const auto* f2 = field(a, 2);
    if (!f2) co_return;
    status = *f2;
  }
  bool unexpected = false;
  if (status == "00") {
    log_.warning(lt::kAuthFailed);
    answer.reason = "wrongfinger";
  } else if (status == "03") {
    // "03" in field 2 means no finger, whereas "03" in field 1 belongs to the test for a passed
    // check above.
    answer.reason = "nofinger";
  } else if (status != "01") {
    unexpected = true;
  }
  end_claim(claim, {.finger_to_delete = purpose == Purpose::ToDeleteFinger});
  if (unexpected) log_.warning(lt::kUnexpected14, json{{"response_sub_array", a}});
  emit(answer);
}

// A final status ends the claim and gives one result. "04" reports progress and keeps the claim,
// so further "13" replies are still heard. Other statuses are only logged.
void KeyLink::enrolment_reply(const std::vector<std::string>& a, std::uint64_t claim) {
  log_.info(lt::kEnrollReceived, json{{"response", a}});
  const auto* f2 = field(a, 2);
  if (!f2) return;
  struct Final {
    const char* status;
    bool success;
    const char* reason;
  };
  // Compared as text, so "1" would not match "01".
  static const Final finals[] = {{"01", true, "fingerenrolled"},
                                 {"02", false, "duplicatefinger"},
                                 {"03", false, "nofinger"},
                                 {"05", false, "invalidid"},
                                 {"06", false, "duplicateid"}};
  for (const auto& f : finals) {
    if (*f2 == f.status) {
      // A claim that has already ended gives no result, so a cancelled enrolment stays silent.
      if (end_claim(claim, {.enroll_state = true})) emit(EnrollResult{f.success, f.reason, {}});
      return;
    }
  }
  if (*f2 == "04") {
    const auto* f3 = field(a, 3);
    if (!f3) return;
    // Field 3 goes to the pages as it came, without being read as a number.
    emit(EnrollResult{true, "progress", *f3});
  }
}

// Unlike an enrolment, each status ends the claim here. One other than "00", "01" or "03" is a
// failure without a reason.
void KeyLink::removal_reply(const std::vector<std::string>& a, Purpose purpose,
                            std::uint64_t claim) {
  log_.info(lt::kRemoveReceived, json{{"response", a}});
  const auto* f2 = field(a, 2);
  if (!f2) return;
  FingerDeleted result{purpose, *f2 == "01", std::nullopt};
  if (*f2 == "00") result.reason = "invalidtemplate";
  if (*f2 == "03") result.reason = "invalidid";
  end_claim(claim, {.finger_to_delete = true});
  emit(result);
}

// Answers whichever command is open. The purpose was copied before the claim ends, so the event
// still names the command the key turned down.
void KeyLink::busy_reply(const std::vector<std::string>& a, Purpose purpose, std::uint64_t claim) {
  log_.info(lt::kBusyReceived, json{{"response", a}});
  end_claim(claim, {.finger_to_delete = true});
  log_.info(lt::kBusySending);
  emit(DeviceBusy{purpose});
  log_.info(lt::kBusySent);
}

// --- enrolment ----------------------------------------------------------------

Task<void> KeyLink::choose_enroll_slot(std::vector<std::string> slots, std::uint64_t claim) {
  log_.info(lt::kSlotCheck, json{{"detail", slots}});
  // Zero stands for no free slot. Taken slots "01", "02", "04" give 3; with all five taken it
  // stays 0 and the enrolment ends as "slotsfull".
  unsigned slot = 0;
  if (!slots.empty()) {
    for (unsigned n = 1; n <= 5; ++n) {
      if (std::find(slots.begin(), slots.end(), two_digits(n)) == slots.end()) {
        slot = n;
        break;
      }
    }
    log_.info(lt::kSlotAvailable, json{{"slot_number", slot}});
  } else {
    // Six is outside 1 to 5 and so also ends as "slotsfull", unless a finger name below replaces
    // it.
    slot = 6;
    if (finger_to_enroll_) {
      const char* names[] = {"THUMB", "INDEX", "MIDDLE", "RING", "LITTLE"};
      for (unsigned i = 0; i < 5; ++i) {
        // The search doesn't stop at a match, so the last name found wins: a text holding both
        // THUMB and RING gives 4. Case matters.
        if (finger_to_enroll_->find(names[i]) != std::string::npos) slot = i + 1;
      }
    }
    log_.info(lt::kSlotAvailableElse, json{{"available_slot", slot}});
  }
  if (!is_pending(claim)) co_return;
  // Stored only while the claim is pending, so a cancelled enrolment doesn't change the slot.
  enroll_slot_ = static_cast<std::uint8_t>(slot);
  co_await send_enroll_command(claim);
}

Task<void> KeyLink::send_enroll_command(std::uint64_t claim) {
  log_.info(lt::kEnrollCommandCalled);
  const auto slot = enroll_slot_;
  if (!slot) co_return;
  // Catches both markers for no slot, 0 and 6, before a frame is made from them.
  if (*slot < 1 || *slot > 5) {
    if (end_claim(claim, {.enroll_state = true})) emit(EnrollResult{false, "slotsfull", {}});
    co_return;
  }
  const std::string frame = format_enroll_slot_command(*slot);
  log_.info(lt::kEnrollCommandWriting);
  // The wait is opened before the write, because the key may answer before the write returns and
  // the reply would otherwise be dropped.
  if (!open_reply(claim, AwaitedReply::Enrolment)) co_return;
  auto written = co_await write_frame(frame);
  if (written) {
    log_.info(lt::kEnrollCommandWritten);
    emit(EnrollResult{true, "startenroll", two_digits(*slot)});
    co_return;
  }
  log_.error(lt::kEnrollCommandFailed, error_object(written.error()));
  // If the claim ended during the write, the failure is logged but not told.
  if (end_claim(claim, {.enroll_state = true})) emit(EnrollResult{false, "failedtowrite", {}});
}

// --- deletion -----------------------------------------------------------------

// After a passed check under TODELETEFINGER: the recognised finger must be
// the one to delete before its delete frame is written.
Task<void> KeyLink::delete_finger_auth_compare(std::string authdoneslot) {
  const AuthResponse not_matched{false, Purpose::ToDeleteFinger, std::nullopt, "fingernotmatched"};
  // Copied, so the comparison works on one finger throughout.
  const auto finger = finger_to_delete_;
  // Zero marks that no passed check stands behind this call. A missing finger is still reported
  // first, whatever the claim.
  const std::uint64_t claim = check_passed_ ? claim_ : 0;
  if (!finger) {
    emit(not_matched);
    co_return;
  }
  // The check's claim ended (reset, disconnection): nothing more happens.
  if (claim == 0) co_return;
  log_.info(lt::kCompare, json{{"authdoneslot", authdoneslot},
                          {"finger_delete_details", single_finger_print_to_value(*finger)}});
  const U8Reading seen = read_u8_decimal(authdoneslot);
  const U8Reading wanted = read_u8_decimal(finger->deviceFingerprintId);
  // The readings are compared, not the texts. The wider reading below then supplies the number for
  // the frame and catches an id that is none.
  if (!(seen == wanted)) {
    emit(not_matched);
    co_return;
  }
  const I32Reading id = read_i32_decimal(finger->deviceFingerprintId);
  if (!id.value) {
    log_.error(lt::kCompareIdError, error_object(id.error));
    emit(not_matched);
    co_return;
  }
  // Its low 8 bits would name another finger.
  if (*id.value < 0 || *id.value > 255) {
    // Cut to eight bits, 258 would become 2 and -1 would become 255.
    emit(not_matched);
    co_return;
  }
  co_await send_delete_finger_command(static_cast<std::uint8_t>(*id.value), claim);
}

Task<void> KeyLink::send_delete_finger_command(std::uint8_t finger, std::uint64_t claim) {
  const std::string frame = format_delete_finger_command(finger);
  // A deletion cancelled meanwhile writes nothing.
  if (!open_reply(claim, AwaitedReply::Removal)) co_return;
  auto written = co_await write_frame(frame);
  if (written) {
    log_.info(lt::kDeleteWritten);
    co_return;
  }
  log_.error(lt::kDeleteWriteFailed, error_object(written.error()));
  // Tells the pages of the failed write only if the deletion was still pending.
  if (!end_claim(claim, {.finger_to_delete = true})) co_return;
  emit(CommandError{Purpose::ToDeleteFinger});
  log_.info(lt::kDeleteErrorSent);
}

}  // namespace vx::bluetooth
