// The link object: its strand, start-up, the device commands and the claim
// of the one command pending on the key.
#include "key_link/key_link.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <type_traits>
#include <boost/asio/use_awaitable.hpp>

#include "flows/device_registration/registered_device.hpp"
#include "key_link/frames.hpp"
#include "key_link/link_log_texts.hpp"
#include "logger/log_record.hpp"

namespace vx::bluetooth {

namespace lt = log_text;
using nlohmann::json;

namespace {

json busy_answer() {
  return {{"message", "Device busy"}, {"reason", "devicebusy"}, {"result", "error"}};
}
json sent_answer() { return {{"message", "Command sent"}, {"result", "ok"}}; }

// Maps a frame to the reply it opens by way of its code, so the frame-to-code table stays in one
// place. The last return stands for "18", the one code left.
AwaitedReply reply_for_frame(const std::string& frame) {
  auto code = reply_code_for_frame(frame);
  if (!code) return AwaitedReply::None;
  if (*code == "14") return AwaitedReply::Check;
  if (*code == "16") return AwaitedReply::FingerList;
  if (*code == "13") return AwaitedReply::Enrolment;
  return AwaitedReply::Removal;
}

// co_spawn wants a value it can make empty.
template <class T>
Task<std::optional<T>> as_optional(Task<T> task) {
  co_return co_await std::move(task);
}

// Keeps the link alive for as long as one of its steps runs.
Task<void> kept_alive(std::shared_ptr<KeyLink> /*self*/, Task<void> step) {
  co_await std::move(step);
}

}  // namespace

// A link must be owned by a shared_ptr, since start and the commands call shared_from_this.
std::shared_ptr<KeyLink> KeyLink::create(KeyLinkEnv env) {
  return std::shared_ptr<KeyLink>(new KeyLink(std::move(env)));
}

KeyLink::KeyLink(KeyLinkEnv env)
    : env_(std::move(env)), strand_(LinkExecutor(env_.runtime->executor())) {}

// Run on the strand; when the strand is free the step starts at once on the
// caller's thread instead of waiting for a worker to wake.
namespace {
// Gives the handler signature co_spawn completes with: the exception, then the value. A parameter
// cannot have type void, so Task<void> needs the specialisation below.
template <class T>
struct Completion {
  using Signature = void(std::exception_ptr, T);
};
template <>
struct Completion<void> {
  using Signature = void(std::exception_ptr);
};
}  // namespace

template <class T>
Task<T> KeyLink::on_strand(Task<T> step) {
  using Signature = typename Completion<T>::Signature;
  // Runs when the returned operation is awaited, and must be mutable because the step is moved out
  // of the capture. It captures a bare this, so callers hold a shared pointer until the await is
  // over.
  auto initiate = [this, step = std::move(step)](auto handler) mutable {
    // Has to stay in scope during co_spawn, which is when the step may enter the strand from this
    // thread.
    LinkExecutor::EnterFromHere door;
    boost::asio::co_spawn(strand_, std::move(step), std::move(handler));
  };
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), Signature>(
      std::move(initiate), boost::asio::use_awaitable);
}

// Starts a step nobody waits for; an exception it throws reaches report_task_failure instead of a
// caller. The name is kept as a bare pointer, so it must outlive the step, as the string literals
// passed here do.
void KeyLink::start(Task<void> step, const char* name) {
  boost::asio::co_spawn(strand_, kept_alive(shared_from_this(), std::move(step)),
                        [name](std::exception_ptr e) {
                          if (e) report_task_failure(name, e);
                        });
}

// The event goes out first; then the records of the step that led to it,
// and the delivery's own record.
void KeyLink::emit(LinkEvent e) {
  if (env_.events) env_.events(e);
  log_.release();
  log_.record(std::string(lt::kDelivered) + event_log_name(e), LogLevel::Info,
              json{{"payload", event_record(e).dump()}}, lt::kListenerFile);
}

// --- start-up ---------------------------------------------------------------

Task<void> KeyLink::init_step() {
  log_.record(lt::kInitStarting, LogLevel::Info, lt::kLinkFile);
  // This text is logged if no factory was given, or if an earlier attempt has already failed and
  // is not repeated.
  std::string why_not = "no manager";
  if (!initialised_) {
    // Set before the await below, during which the strand can run another init: that one must not
    // create a second manager. A failed attempt is not retried either.
    initialised_ = true;
    log_.record(lt::kInitCreatingManager, LogLevel::Info, lt::kLinkFile);
    // Creating the manager talks to the bus: off the workers.
    auto make = [factory = env_.make_central] {
      using Made = std::optional<ble::BleResult<std::shared_ptr<ble::Central>>>;
      return factory ? Made(factory()) : Made();
    };
    auto made = co_await run_blocking(*env_.runtime, std::move(make));
    // Three outcomes: a manager, a factory that failed with its reason, or no factory at all,
    // which leaves the default text in place.
    if (made && *made) {
      manager_ = **made;
    } else if (made) {
      why_not = made->error();
    }
  }
  if (!manager_) {
    // No bus or no BlueZ: BLE stays off for this run, with this one record.
    log_.record(lt::kInitManagerFailed, LogLevel::Error, error_object(why_not), lt::kLinkFile);
    co_return;
  }
  log_.record(lt::kInitManagerReady, LogLevel::Info, lt::kLinkFile);
  // Asked again on each init, even when the manager already exists. A failed query and an empty
  // list are recorded separately, and both stop here.
  auto adapters = co_await manager_->adapters();
  if (!adapters) {
    log_.record(lt::kInitAdaptersFailed, LogLevel::Error, error_object(adapters.error()),
               lt::kLinkFile);
    co_return;
  }
  if (adapters->empty()) {
    log_.record(lt::kInitNoAdapters, LogLevel::Error, lt::kLinkFile);
    co_return;
  }
  log_.record(lt::kInitAdaptersFound, LogLevel::Info, lt::kLinkFile);
  log_.record(lt::kInitAdapterStarting, LogLevel::Info, lt::kLinkFile);
  log_.record(lt::kInitAdapterReady, LogLevel::Info, lt::kLinkFile);
  log_.record(lt::kInitComplete, LogLevel::Info, lt::kLinkFile);
}

Task<void> KeyLink::init() {
  // Keeps the link alive while this coroutine is suspended, since the step on the strand works on
  // its members. The other commands that wait on the strand do the same.
  auto self = shared_from_this();
  co_await on_strand(init_step());
}

// --- the pending command ------------------------------------------------------

std::uint64_t KeyLink::claim(Purpose purpose, std::optional<SingleFingerPrint> finger_to_delete,
                             std::optional<std::string> finger_to_enroll) {
  // Zero is the refusal. Nothing has been changed at this point, so the pending command keeps its
  // purpose and fingers.
  if (purpose_ != Purpose::None) return 0;
  purpose_ = purpose;
  // Numbers are taken from a growing counter, so a late step of an ended command does not carry
  // the number of the current one.
  claim_ = ++last_claim_;
  // Replaced only when a new finger is given; a plain check leaves both stored fingers as they
  // were.
  if (finger_to_delete) finger_to_delete_ = std::move(finger_to_delete);
  if (finger_to_enroll) finger_to_enroll_ = std::move(finger_to_enroll);
  // No reply is awaited until the write step opens one with open_reply.
  awaited_ = AwaitedReply::None;
  return claim_;
}

// The purpose, claim, awaited reply and passed check are cleared in every case; the flags choose
// which stored data goes too. With {} the fingers and slot stay, while enroll_state drops both the
// finger to enrol and its slot.
void KeyLink::end_pending(EndWhat what) {
  purpose_ = Purpose::None;
  claim_ = 0;
  awaited_ = AwaitedReply::None;
  check_passed_ = false;
  if (what.finger_to_delete) finger_to_delete_.reset();
  if (what.enroll_state) {
    finger_to_enroll_.reset();
    enroll_slot_.reset();
  }
  if (what.finger_to_enroll) finger_to_enroll_.reset();
}

// Ends the command only if it is still the caller's own. If claim 4 was reset and claim 5 has
// begun, a late failure of 4 gets false and 5 carries on.
bool KeyLink::end_claim(std::uint64_t claim, EndWhat what) {
  if (!is_pending(claim)) return false;
  end_pending(what);
  return true;
}

// Tied to the claim for the same reason: an ended command must not change which reply its
// successor waits for.
bool KeyLink::open_reply(std::uint64_t claim, AwaitedReply reply) {
  if (!is_pending(claim)) return false;
  awaited_ = reply;
  return true;
}

// --- writing frames -----------------------------------------------------------

Task<ble::BleResult<Unit>> KeyLink::write_frame(std::string frame) {
  // A write waits: what a reply step logged so far is written before it.
  log_.release();
  // A local share, because key_ may change on the strand while the write is suspended.
  auto key = key_;
  if (!key) {
    log_.record(lt::kWriteNoKey, LogLevel::Error, lt::kLinkFile);
    co_return err(std::string(lt::kWriteNoKeyError));
  }
  // Copied, since it is used after the loop over the characteristics has ended.
  std::optional<ble::Characteristic> target;
  for (const auto& c : key->characteristics()) {
    if (c.uuid == kWriteUuid) {
      target = c;
      break;
    }
  }
  if (!target) co_return err(std::string(lt::kCharacteristicNotFound));
  std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
  // Awaited on a worker: its answer then holds no place on the strand while
  // the key's reply, which comes right behind it, wants in.
  auto write = as_optional(key->write(*target, std::move(bytes)));
  auto written = co_await boost::asio::co_spawn(LinkExecutor(env_.runtime->executor()),
                                                std::move(write), boost::asio::use_awaitable);
  // The outer optional is just the wrapper from as_optional and is filled whenever the write
  // returns; success or failure is told by the result inside it.
  if (!*written) co_return err(std::move(*written).error());
  log_.record(lt::kCommandWritten, LogLevel::Info, json{{"command", frame}}, lt::kLinkFile);
  co_return Unit{};
}

// The write of a claimed command: open the awaited reply, write the frame; a
// failed write ends the claim and tells the pages.
Task<void> KeyLink::command_write(std::string label, Purpose purpose, std::string frame,
                                  std::uint64_t claim, EndWhat on_failure) {
  // The label arrives as a std::string, as does the frame, so the step owns both for as long as it
  // runs.
  const std::string prefix = lt::kCommandPrefix + label;
  // Opened before the write, because the key's reply can reach the strand before the write's own
  // result does. If the command was reset before this step ran, nothing is written.
  if (!open_reply(claim, reply_for_frame(frame))) co_return;
  auto written = co_await write_frame(frame);
  if (written) {
    log_.record(prefix + (purpose == Purpose::PassViewAuthCheck ? lt::kCommandConnectedWritten
                                                               : lt::kCommandWrittenOk),
               LogLevel::Info, lt::kDeviceCommandsFile);
    co_return;
  }
  log_.record(prefix + lt::kCommandWriteFailed, LogLevel::Error, error_object(written.error()),
             lt::kDeviceCommandsFile);
  // A reset or a newer command during the write makes this false, and the pages then hear nothing
  // of the failure.
  if (!end_claim(claim, on_failure)) co_return;
  emit(CommandError{purpose});
  log_.record(prefix + lt::kCommandErrorSent, LogLevel::Info, lt::kDeviceCommandsFile);
}

// One step on the strand: the busy test and the claim, then the write starts.
Task<json> KeyLink::claim_and_write(Purpose purpose, const char* label, const char* frame,
                                    EndWhat on_failure,
                                    std::optional<SingleFingerPrint> finger_to_delete,
                                    std::optional<std::string> finger_to_enroll) {
  // Read before claim, which overwrites purpose_ when it succeeds. There is no await between the
  // busy test and the claim, so two requests on the strand cannot both be granted.
  const Purpose pending = purpose_;
  const std::uint64_t number =
      claim(purpose, std::move(finger_to_delete), std::move(finger_to_enroll));
  if (number == 0) {
    // Only a refused check emits this event, with the purpose that holds the key; enrolment and
    // deletion have just the busy answer.
    if (purpose == Purpose::PassViewAuthCheck) emit(DeviceBusy{pending});
    co_return busy_answer();
  }
  // Started, not awaited: the page gets its answer without waiting for the write, and a failed
  // write reaches it later as a CommandError event.
  start(command_write(label, purpose, frame, number, on_failure), label);
  co_return sent_answer();
}

// --- the device commands ------------------------------------------------------

Task<std::string> KeyLink::connecttodevice() {
  // Returns once the step has been started; the outcome of the connection is not part of this
  // answer.
  start(connect_task(), "connect_to_specific_ble_device");
  co_return "Connection in progress...";
}

Task<std::string> KeyLink::disconnectthedevice() {
  start(disconnect_key(), "disconnect_ble_device");
  co_return "disconnection in progress...";
}

Task<std::string> KeyLink::read_connection() {
  // The key counts as connected from the Accepted phase on. In any other phase the answer is
  // false, "none" and false, whatever the members still hold.
  const bool accepted = key_phase_ == KeyPhase::Accepted;
  json answer = {{"blefirstmsg", accepted ? first_message_sent_ : false},
                 {"device_name", accepted ? device_name_ : std::string("none")},
                 {"is_connected", accepted}};
  co_return answer.dump();
}

Task<std::string> KeyLink::isbleconnected() {
  auto self = shared_from_this();
  // Hops to the strand, so the phase, name and flag are read together and not in the middle of
  // another step's change.
  co_return co_await on_strand(read_connection());
}

Task<json> KeyLink::passviewauthcommand() {
  auto self = shared_from_this();
  // The empty EndWhat means a failed write ends the claim and leaves stored fingers alone, as a
  // check brings none.
  co_return co_await on_strand(claim_and_write(Purpose::PassViewAuthCheck, "passviewauthcommand",
                                               kCheckFingerFrame, {}, std::nullopt,
                                               std::nullopt));
}

Task<json> KeyLink::startenrollprocess(std::string fingertoenroll) {
  auto self = shared_from_this();
  // Enrolment first asks the key for its finger list, so the awaited reply is the list and not the
  // enrolment. A failed write also drops the finger stored here.
  co_return co_await on_strand(claim_and_write(Purpose::Enroll, "startenrollprocess",
                                               kListFingersFrame, {.finger_to_enroll = true},
                                               std::nullopt, std::move(fingertoenroll)));
}

Task<json> KeyLink::deletefingerauthcommand(SingleFingerPrint fingertodelete) {
  auto self = shared_from_this();
  // Sends the check frame first: a finger must be recognised before anything is deleted. A failed
  // write drops the finger stored for deletion.
  co_return co_await on_strand(claim_and_write(Purpose::ToDeleteFinger, "deletefingercommand",
                                               kCheckFingerFrame, {.finger_to_delete = true},
                                               std::move(fingertodelete), std::nullopt));
}

// Wraps the plain call in a task, because on_strand takes one.
Task<void> KeyLink::end_on_strand(EndWhat what) {
  end_pending(what);
  co_return;
}

Task<json> KeyLink::resetdeleteprocess() {
  auto self = shared_from_this();
  log_.record(lt::kResetDelete, LogLevel::Info, lt::kDeviceCommandsFile);
  // Awaited, so by the time the page has its answer the claim is gone and a new command can be
  // granted. The flag removes the finger to delete; whichever command was pending ends.
  co_await on_strand(end_on_strand({.finger_to_delete = true}));
  co_return json{{"message", "Delete state reset"}, {"result", "ok"}};
}

Task<void> KeyLink::reset_command_purpose() {
  auto self = shared_from_this();
  // Ends the pending command and keeps the stored fingers and slot.
  co_await on_strand(end_on_strand({}));
}

Task<void> KeyLink::disconnect_accepted_key() {
  // Reads key_ on the strand, since it is run through start, and holds its own share until the
  // disconnect returns. Does nothing without a key.
  if (auto key = key_) (void)co_await key->disconnect();
}

void KeyLink::forget_fingerprint_key() {
  bluetooth_processing::forget_registered_device();
  // Not awaited, so logout does not wait for the radio; the registered device has been forgotten
  // before this step starts.
  start(disconnect_accepted_key(), "logout disconnect");
}

// Tells whether the fingers and slot are set, without handing out their values.
Task<LinkSnapshot> KeyLink::read_snapshot() {
  co_return LinkSnapshot{connect_task_,           key_phase_,
                         purpose_,                finger_to_delete_.has_value(),
                         finger_to_enroll_.has_value(), enroll_slot_.has_value()};
}

Task<LinkSnapshot> KeyLink::snapshot() {
  auto self = shared_from_this();
  // Taken in one strand step, so all the values belong to the same moment.
  co_return co_await on_strand(read_snapshot());
}

}  // namespace vx::bluetooth
