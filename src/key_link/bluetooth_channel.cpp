/*
 * Passes messages from the key link to the pages through a queue. Senders append a kind and a
 * text, and one endless loop takes them out in order and turns them into "bluetoothevent" events.
 * Authentication responses are the exception: their payload is read first, and its purpose decides
 * whether the page gets an event or a finger deletion is started.
 */
#include "key_link/bluetooth_channel.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "key_link/link_hooks.hpp"
#include "key_link/link_log_file.hpp"
#include "key_link/link_operations.hpp"
#include "logger/log_record.hpp"
#include "records/structs/extension.hpp"

namespace vx::bluetooth {
namespace {

// The mutex guards the queue, and ready signals that it has gained a message.
struct Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<BluetoothMessage> queue;
};
// Never destroyed: the listener waits on it until the process ends, and a
// condition variable must not be destroyed under a waiter.
Channel& channel() {
  static Channel* c = new Channel;
  return *c;
}

// These names go into log records; the pages get the differently spelled ones of event_type, so
// the two tables are not interchangeable.
const char* log_name(MessageKind k) {
  switch (k) {
    case MessageKind::DeviceConnected:
      return "DeviceConnected";
    case MessageKind::DeviceDisconnected:
      return "DeviceDisconnected";
    case MessageKind::BleFirstMessage:
      return "blefirstmessage";
    case MessageKind::AuthResponse:
      return "AuthResponse";
    case MessageKind::CommandError:
      return "CommandError";
    case MessageKind::DeviceBusy:
      return "DeviceBusy";
    case MessageKind::FingerDeleted:
      return "FingerDeleted";
    case MessageKind::EnrollResult:
      return "EnrollResult";
  }
  // Reached only by a value outside the enumeration, since each listed kind returns above.
  return "";
}

const char* event_type(MessageKind k) {
  switch (k) {
    case MessageKind::DeviceConnected:
      return "deviceConnected";
    case MessageKind::DeviceDisconnected:
      return "deviceDisconnected";
    case MessageKind::BleFirstMessage:
      return "blefirstmessage";
    case MessageKind::AuthResponse:
      return "authresponse";
    case MessageKind::CommandError:
      return "commanderror";
    case MessageKind::DeviceBusy:
      return "devicebusy";
    case MessageKind::FingerDeleted:
      return "fingerdeleted";
    case MessageKind::EnrollResult:
      return "enrollresult";
  }
  return "";
}

// Wraps the data as {"data": ..., "type": "deviceConnected"} and sends it as JSON text. While no
// send_to_frontend hook is set, the event is dropped.
void emit(const char* type, nlohmann::json data) {
  nlohmann::json payload = {{"data", std::move(data)}, {"type", type}};
  auto hooks = link_hooks();
  if (hooks.send_to_frontend) hooks.send_to_frontend("bluetoothevent", payload.dump());
}

}  // namespace

// Returns without waiting for the message to be handled, and the result is always true. The lock
// is released before the notify, so the woken listener need not wait for it.
bool send_bluetooth_message(MessageKind kind, std::string text) {
  auto& c = channel();
  {
    std::lock_guard lock(c.mutex);
    c.queue.push_back({kind, std::move(text)});
  }
  c.ready.notify_one();
  return true;
}

// Never fails on bad JSON: the text "abc" comes back as {"raw": "abc"}, so the page still receives
// what the device sent.
nlohmann::json parse_bluetooth_payload(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_discarded()) return parsed;
  std::string why;
  try {
    // The first parse reports failure without a reason; this second one throws, which yields the
    // error text for the log.
    auto again = nlohmann::json::parse(text);
    (void)again;
  } catch (const std::exception& e) {
    why = e.what();
  }
  log_record("bluetooth payload parse failed", LogLevel::Warning,
             nlohmann::json{{"error", why}, {"payload", text}}, kListenerLogFile);
  return nlohmann::json{{"raw", text}};
}

void handle_bluetooth_message(const BluetoothMessage& m) {
  log_record(std::string("main  listen_bluetooth_messages ") + log_name(m.kind), LogLevel::Info,
             nlohmann::json{{"payload", m.text}}, kListenerLogFile);
  switch (m.kind) {
    case MessageKind::DeviceConnected:
    case MessageKind::DeviceDisconnected:
    case MessageKind::BleFirstMessage:
      emit(event_type(m.kind), parse_bluetooth_payload(m.text));
      return;
    case MessageKind::CommandError:
    case MessageKind::DeviceBusy:
    case MessageKind::FingerDeleted:
    case MessageKind::EnrollResult:
      // These kinds carry plain text, which is sent as a JSON string and not parsed.
      emit(event_type(m.kind), nlohmann::json(m.text));
      return;
    case MessageKind::AuthResponse:
      break;
  }
  // A response that cannot be read is logged and dropped; the page gets no event for it.
  auto record = parse_payload(m.text);
  if (!record) {
    log_record("main  listen_bluetooth_messages AuthResponse parse_payload error", LogLevel::Error,
               error_object(record.error().display()), kListenerLogFile);
    return;
  }
  // The comparison is exact, including the lower-case "k" at the end. A purpose that matches
  // neither branch is logged above but sends nothing.
  if (record->commandpurpose == "PASSVIEWAUTHCHECk") {
    emit("authresponse", parse_bluetooth_payload(m.text));
  } else if (record->commandpurpose == "TODELETEFINGER") {
    if (record->authsuccess && record->details) {
      // Runs as a link task, so the listener can go on to the next message; no event is sent from
      // here.
      spawn_link_task(delete_finger_auth_compare(*record->details), "delete_finger_auth_compare");
    } else if (record->authsuccess) {
      // Success without details leaves nothing to compare, so the page is told that the
      // authentication failed.
      emit("authresponse", nlohmann::json{{"authsuccess", false},
                                          {"commandpurpose", record->commandpurpose},
                                          {"details", nullptr},
                                          {"reason", nullptr}});
    } else {
      // The refusal goes out as a JSON string holding the record's text, unlike the parsed object
      // of the branch for viewing.
      emit("authresponse", nlohmann::json(m.text));
    }
  }
}

// Never returns, so it needs a thread of its own.
void listen_bluetooth_messages() {
  auto& c = channel();
  for (;;) {
    BluetoothMessage m;
    {
      std::unique_lock lock(c.mutex);
      // The condition covers spurious wake-ups as well as messages queued before the wait began.
      c.ready.wait(lock, [&c] { return !c.queue.empty(); });
      m = std::move(c.queue.front());
      c.queue.pop_front();
    }
    // Handled after the lock is released, so senders are not held up and the handling may itself
    // queue a message.
    handle_bluetooth_message(m);
  }
}

}  // namespace vx::bluetooth
