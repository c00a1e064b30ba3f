// Writing frames to the accepted key and reading its notifications.
#include "key_link/frames.hpp"
#include "key_link/link_log_file.hpp"
#include "key_link/link_operations.hpp"
#include "key_link/link_state.hpp"
#include "logger/log_record.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::bluetooth {
namespace {

constexpr const char* L = "BluetoothBackgroundProcess listen_for_notifications ";

// Returns a copy of the shared pointer taken under the lock, so a caller can keep the peripheral
// alive across a co_await without holding the mutex. Null when no key is accepted.
std::shared_ptr<ble::Peripheral> accepted_key() {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  return s.connected_peripheral;
}

// Pointer and connection number must both match. The number tells two connections of one
// peripheral object apart: a listener begun under connection 4 stops being heard once the state
// holds 5, even if the pointer is the same.
bool is_accepted(const std::shared_ptr<ble::Peripheral>& key, std::uint64_t connection) {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  return s.connected_peripheral == key && s.connection_number == connection;
}

nlohmann::json bytes_json(const std::vector<std::uint8_t>& bytes) {
  nlohmann::json a = nlohmann::json::array();
  for (auto b : bytes) a.push_back(b);
  return a;
}

// Runs one notification through its checks in order (source, UTF-8, size, frame form) and passes
// the fields on only when all hold. Each refusal leaves a record and returns normally, so a bad
// frame costs that frame and the listening loop goes on.
Task<void> handle_notification(const std::shared_ptr<ble::Peripheral>& key,
                               std::uint64_t connection, const std::string& name,
                               const ble::Notification& n) {
  // Only the accepted key's own notify characteristic is heard.
  if (n.uuid != kNotifyUuid || n.service_uuid != kServiceUuid || !is_accepted(key, connection)) {
    log_record(std::string(L) + "Notification from another source dropped", LogLevel::Warning,
               nlohmann::json{{"service", n.service_uuid}, {"uuid", n.uuid}}, kLinkLogFile);
    co_return;
  }
  log_record(std::string(L) + "Notification received", LogLevel::Info,
             nlohmann::json{{"notification", bytes_json(n.value)}}, kLinkLogFile);
  log_record(std::string(L) + "Received data from", LogLevel::Info,
             nlohmann::json{
                 {"local_name", name}, {"data.uuid", n.uuid}, {"data.value", bytes_json(n.value)}},
             kLinkLogFile);
  // Must come before the text is built: the frame is put into JSON strings further down, and
  // nlohmann's dump throws by default on invalid UTF-8.
  if (!is_valid_utf8(n.value)) {
    log_record(std::string(L) + "Failed to convert received data to string", LogLevel::Error,
               kLinkLogFile);
    co_return;
  }
  if (n.value.size() < 3) {
    log_record(std::string(L) + "Received string is too short for processing", LogLevel::Error,
               kLinkLogFile);
    co_return;
  }
  const std::string text(n.value.begin(), n.value.end());
  // split_reply_fields checks nothing itself, so the form, length and checksum have to be settled
  // here first. ":03,00,03@" passes and becomes the fields "03", "00", "03".
  if (auto problem = frame_problem(text)) {
    log_record("BluetoothBackgroundProcess listen_for_notifications Malformed frame dropped",
               LogLevel::Error, nlohmann::json{{"error", *problem}, {"frame", text}}, kLinkLogFile);
    co_return;
  }
  auto fields = split_reply_fields(text);
  log_record(std::string(L) + "BLE response received:", LogLevel::Info,
             nlohmann::json{{"str_array", fields}}, kLinkLogFile);
  // Awaited rather than spawned, so replies are handled one at a time in the order they arrived;
  // the next one is popped after this returns.
  co_await process_ble_response(std::move(fields));
}

}  // namespace

void spawn_link_task(Task<void> task, const char* name) {
  get_runtime_handle()->spawn(std::move(task), name);
}

// Sends one command frame to the accepted key. Failures come back as error values for the caller
// to report; the command itself is logged only once the write has succeeded.
Task<ble::BleResult<Unit>> write_characteristics(std::string command) {
  // This local share keeps the peripheral alive while the write is suspended, even if the link
  // state lets go of the key meanwhile.
  auto key = accepted_key();
  if (!key) {
    log_record("BluetoothBackgroundProcess write_characteristics No connected device:",
               LogLevel::Error, kLinkLogFile);
    co_return err(
        std::string("BluetoothBackgroundProcess write_characteristics No connected device"));
  }
  // Copied out of the list, so the choice does not depend on the list still being there after the
  // loop.
  std::optional<ble::Characteristic> target;
  for (const auto& c : key->characteristics()) {
    if (c.uuid == kWriteUuid) {
      target = c;
      break;
    }
  }
  if (!target) co_return err(std::string("Characteristic not found"));
  // A copy of the bytes, because the buffer is moved into the write while the command text is
  // still needed for the record after it.
  std::vector<std::uint8_t> bytes(command.begin(), command.end());
  auto written = co_await key->write(*target, std::move(bytes));
  if (!written) co_return err(std::move(written).error());
  log_record("BluetoothBackgroundProcess write_characteristics Command written:", LogLevel::Info,
             nlohmann::json{{"command", command}}, kLinkLogFile);
  co_return Unit{};
}

// Listens for one connection's lifetime. The key is taken by value, so the coroutine owns a share
// of it throughout; the connection number is handed to each notification's source check.
Task<void> listen_for_notifications(std::shared_ptr<ble::Peripheral> key,
                                    std::uint64_t connection) {
  if (!key) {
    log_record(std::string(L) + "No device connected.", LogLevel::Error, kLinkLogFile);
    co_return;
  }
  auto props = co_await key->properties();
  if (!props) co_return;
  auto connected = co_await key->is_connected();
  if (!connected) co_return;
  std::string name = "(peripheral name unknown)";
  // Two levels can be empty: the peripheral may have no properties, and the properties may have no
  // name. In both cases the placeholder stays.
  if (*props && (*props)->local_name) name = *(*props)->local_name;
  log_record(std::string(L) + "Peripheral", LogLevel::Info,
             nlohmann::json{{"local_name", name}, {"is_connected", *connected}}, kLinkLogFile);
  if (!*connected) {
    log_record(std::string(L) + "Device is disconnected", LogLevel::Error, kLinkLogFile);
    co_return;
  }
  log_record(std::string(L) + "Device is connected.", LogLevel::Info, kLinkLogFile);
  for (const auto& c : key->characteristics()) {
    log_record(std::string(L) + "Checking characteristic...", LogLevel::Info,
               nlohmann::json{{"characteristic", ble::characteristic_text(c)}}, kLinkLogFile);
    // The characteristic must be the key's notify one, in the key's service, and actually offer
    // notifications before it is subscribed to.
    if (c.uuid != kNotifyUuid || c.service_uuid != kServiceUuid || !c.flags.notify) continue;
    log_record(std::string(L) + "Subscribing to characteristic...", LogLevel::Info,
               nlohmann::json{{"characteristic.uuid", c.uuid}}, kLinkLogFile);
    // The stream first, so no value between the subscription and it is lost.
    auto stream = co_await key->notifications();
    if (!stream) co_return;
    auto subscribed = co_await key->subscribe(c);
    if (!subscribed) co_return;
    for (;;) {
      auto n = co_await (*stream)->pop();
      // An empty pop means the stream has ended.
      if (!n) break;
      co_await handle_notification(key, connection, name, *n);
      // Asked after each handled notification, so a reply already received is processed before the
      // loop ends on a disconnection. A failed query counts as disconnected.
      auto still = co_await key->is_connected();
      if (!still || !*still) {
        log_record(std::string(L) + "Device is disconnected", LogLevel::Info, kLinkLogFile);
        break;
      }
    }
  }
}

}  // namespace vx::bluetooth
