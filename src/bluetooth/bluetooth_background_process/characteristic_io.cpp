// Writing frames to the accepted key and reading its notifications.
#include "api_db_processing/bluetooth_processing/device_log.hpp"
#include "bluetooth/bluetooth_background_process/frames.hpp"
#include "bluetooth/bluetooth_background_process/link_operations.hpp"
#include "bluetooth/bluetooth_background_process/link_state.hpp"
#include "utils/runtime/runtime_handle.hpp"

namespace vx::bluetooth {
namespace {

using device_link::link_log;
constexpr const char* L = "BluetoothBackgroundProcess listen_for_notifications ";

// Returns a shared owner copied under the lock, so callers can await Bluetooth calls on the key
// without holding the mutex, even if the link state changes meanwhile.
std::shared_ptr<ble::Peripheral> accepted_key() {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  return s.connected_peripheral;
}

// Both must match: the number tells a later connection from an earlier one even when the
// peripheral object is the same, so a listener left from the earlier one is no longer heard.
bool is_accepted(const std::shared_ptr<ble::Peripheral>& key, std::uint64_t connection) {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  return s.connected_peripheral == key && s.connection_number == connection;
}

// Numbers rather than a string, because the bytes are logged before their UTF-8 check and the JSON
// library by default throws when it serialises a string that is not valid UTF-8.
nlohmann::json bytes_json(const std::vector<std::uint8_t>& bytes) {
  nlohmann::json a = nlohmann::json::array();
  for (auto b : bytes) a.push_back(b);
  return a;
}

// Runs the checks from source to encoding, length and frame form; the first that fails logs the
// reason and drops this one notification, and the caller's loop goes on. The source is checked
// here because the stream is asked of the whole key, not of one characteristic.
Task<void> handle_notification(const std::shared_ptr<ble::Peripheral>& key,
                               std::uint64_t connection, const std::string& name,
                               const ble::Notification& n) {
  // Only the accepted key's own notify characteristic is heard.
  if (n.uuid != kNotifyUuid || n.service_uuid != kServiceUuid || !is_accepted(key, connection)) {
    link_log(std::string(L) + "Notification from another source dropped", LogLevel::Warning,
             nlohmann::json{{"service", n.service_uuid}, {"uuid", n.uuid}});
    co_return;
  }
  link_log(std::string(L) + "Notification received", std::nullopt,
           nlohmann::json{{"notification", bytes_json(n.value)}});
  link_log(std::string(L) + "Received data from", std::nullopt,
           nlohmann::json{
               {"local_name", name}, {"data.uuid", n.uuid}, {"data.value", bytes_json(n.value)}});
  // Has to precede the frame check, whose failure record puts the text itself into JSON.
  if (!is_valid_utf8(n.value)) {
    link_log(std::string(L) + "Failed to convert received data to string", LogLevel::Error);
    co_return;
  }
  // Counts bytes, not characters: "é1" is three bytes in UTF-8 and passes.
  if (n.value.size() < 3) {
    link_log(std::string(L) + "Received string is too short for processing", LogLevel::Error);
    co_return;
  }
  const std::string text(n.value.begin(), n.value.end());
  if (auto problem = frame_problem(text)) {
    link_log("BluetoothBackgroundProcess listen_for_notifications Malformed frame dropped",
             LogLevel::Error, nlohmann::json{{"error", *problem}, {"frame", text}});
    co_return;
  }
  auto fields = split_reply_fields(text);
  link_log(std::string(L) + "BLE response received:", std::nullopt,
           nlohmann::json{{"str_array", fields}});
  // Awaited rather than spawned, so the next notification is taken only after this reply has been
  // processed, and replies keep their order.
  co_await process_ble_response(std::move(fields));
}

}  // namespace

void spawn_link_task(Task<void> task, const char* name) {
  get_runtime_handle()->spawn(std::move(task), name);
}

// The command is taken by value so that it lives in the coroutine across the write. A missing key,
// a missing characteristic and a failed write each come back as an error.
Task<ble::BleResult<Unit>> write_characteristics(std::string command) {
  auto key = accepted_key();
  if (!key) {
    link_log("BluetoothBackgroundProcess write_characteristics No connected device:",
             LogLevel::Error);
    co_return err(
        std::string("BluetoothBackgroundProcess write_characteristics No connected device"));
  }
  // The first match is copied out, so the target does not depend on the list after the loop.
  std::optional<ble::Characteristic> target;
  for (const auto& c : key->characteristics()) {
    if (c.uuid == kWriteUuid) {
      target = c;
      break;
    }
  }
  if (!target) co_return err(std::string("Characteristic not found"));
  // A separate copy goes to the write, which leaves the command intact for the record logged on
  // success.
  std::vector<std::uint8_t> bytes(command.begin(), command.end());
  auto written = co_await key->write(*target, std::move(bytes));
  if (!written) co_return err(std::move(written).error());
  link_log("BluetoothBackgroundProcess write_characteristics Command written:", std::nullopt,
           nlohmann::json{{"command", command}});
  co_return Unit{};
}

// Holds its own share of the key for as long as it runs. It ends quietly when a query, the stream
// or the subscription fails.
Task<void> listen_for_notifications(std::shared_ptr<ble::Peripheral> key,
                                    std::uint64_t connection) {
  if (!key) {
    link_log(std::string(L) + "No device connected.", LogLevel::Error);
    co_return;
  }
  auto props = co_await key->properties();
  if (!props) co_return;
  auto connected = co_await key->is_connected();
  if (!connected) co_return;
  std::string name = "(peripheral name unknown)";
  // Two layers are tested: the properties themselves may be absent, and so may the name in them;
  // either way the placeholder stays.
  if (*props && (*props)->local_name) name = *(*props)->local_name;
  link_log(std::string(L) + "Peripheral", std::nullopt,
           nlohmann::json{{"local_name", name}, {"is_connected", *connected}});
  if (!*connected) {
    link_log(std::string(L) + "Device is disconnected", LogLevel::Error);
    co_return;
  }
  link_log(std::string(L) + "Device is connected.");
  for (const auto& c : key->characteristics()) {
    link_log(std::string(L) + "Checking characteristic...", std::nullopt,
             nlohmann::json{{"characteristic", ble::characteristic_text(c)}});
    if (c.uuid != kNotifyUuid || c.service_uuid != kServiceUuid || !c.flags.notify) continue;
    link_log(std::string(L) + "Subscribing to characteristic...", std::nullopt,
             nlohmann::json{{"characteristic.uuid", c.uuid}});
    // The stream first, so no value between the subscription and it is lost.
    auto stream = co_await key->notifications();
    if (!stream) co_return;
    auto subscribed = co_await key->subscribe(c);
    if (!subscribed) co_return;
    // Leaves when the stream yields nothing more or the key is no longer connected. The connection
    // is asked about after handling, so a value already received is still processed. The breaks
    // end only this inner loop; the outer one then moves on to the next characteristic.
    for (;;) {
      auto n = co_await (*stream)->pop();
      if (!n) break;
      co_await handle_notification(key, connection, name, *n);
      auto still = co_await key->is_connected();
      if (!still || !*still) {
        link_log(std::string(L) + "Device is disconnected");
        break;
      }
    }
  }
}

}  // namespace vx::bluetooth
