// The BLE manager, the connect task of the adapter (scan, watchdog, central
// events), acceptance and release of the key, and its disconnection.
#include <algorithm>

#include "flows/device_registration/device_registration.hpp"
#include "flows/device_registration/registered_device.hpp"
#include "key_link/bluetooth_channel.hpp"
#include "key_link/frames.hpp"
#include "key_link/link_hooks.hpp"
#include "key_link/link_log_file.hpp"
#include "key_link/link_operations.hpp"
#include "key_link/link_state.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "session/session_state.hpp"
#include "logger/log_record.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::bluetooth {
namespace {

using vx::error_object;
// Ends with a space so that callers can append their text directly. It is a std::string because
// two string literals cannot be joined with +.
const std::string P = "BluetoothBackgroundProcess connect_to_specific_ble_device ";

// Gives the StateUpdate record a readable word; a state other than on or off becomes "Unknown".
const char* state_name(ble::AdapterState s) {
  switch (s) {
    case ble::AdapterState::PoweredOn:
      return "PoweredOn";
    case ble::AdapterState::PoweredOff:
      return "PoweredOff";
    default:
      return "Unknown";
  }
}

// Searches the given properties for kServiceUuid, so an empty service list gives false. The check
// is made before connecting and again on the properties read once the connection is up.
bool has_service(const ble::Properties& p) {
  return std::find(p.services.begin(), p.services.end(), kServiceUuid) != p.services.end();
}

// Ends a scan that brought no accepted key in time. It carries the number of the scan it was
// spawned for, so a watchdog left over from an earlier scan cannot stop a newer one: spawned with
// 4, it wakes to find scan_number at 5 and returns.
Task<void> scan_timeout_watchdog(std::shared_ptr<ble::Adapter> adapter, std::uint64_t scan) {
  co_await sleep_for(link_settings().scan_timeout);
  {
    // The braces end the lock before the co_await below. A coroutine may resume on another thread,
    // while a mutex must be unlocked by the thread that locked it. The other functions here scope
    // their locks in the same way.
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // A newer scan has its own watchdog; a key was found.
    if (s.scan_number != scan || s.connected_peripheral) co_return;
    // Set before the scan is stopped, so that a let_go taking the lock after this point does not
    // start the scan again.
    s.scan_timed_out = true;
  }
  log_record(
      "BluetoothBackgroundProcess scan timeout: no device connected after 30s, stopping scan",
      LogLevel::Warning, kLinkLogFile);
  auto stopped = co_await adapter->stop_scan();
  if (!stopped) {
    log_record("BluetoothBackgroundProcess scan timeout: stop_scan failed", LogLevel::Error,
               error_object(stopped.error()), kLinkLogFile);
  }
}

// A new scan: passed-over devices are tried again, and one watchdog serves it.
Task<void> start_scan(std::shared_ptr<ble::Adapter> adapter) {
  std::uint64_t scan = 0;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Raised before the adapter is asked to start, which makes the watchdogs of earlier scans
    // stale at once, even if this start fails.
    scan = ++s.scan_number;
    // The timeout mark and the passed-over ids belong to a single scan. If they were kept, the
    // mark would stop let_go from resuming and the ids would still be skipped by
    // on_device_updated.
    s.scan_timed_out = false;
    s.passed_over.clear();
  }
  auto started = co_await adapter->start_scan();
  if (started) {
    log_record(P + "Scan started successfully.", LogLevel::Info, kLinkLogFile);
    // Spawned after a successful start, so a failed one leaves no timer behind. The watchdog gets
    // a copy of the number, which later increments do not change.
    spawn_link_task(scan_timeout_watchdog(adapter, scan), "scan_timeout_watchdog");
  } else {
    log_record(P + "Failed to start scan:", LogLevel::Error, error_object(started.error()),
               kLinkLogFile);
  }
}

// Sends the payload unchanged and records the outcome. A failed send is logged but not retried,
// and the caller is not told of it.
void send_device_message(MessageKind kind, const std::string& payload) {
  const std::string what =
      kind == MessageKind::DeviceConnected ? "DeviceConnected" : "DeviceDisconnected";
  log_record(P + what + " sending BLUETOOTH_CHANNEL message.", LogLevel::Info, kLinkLogFile);
  if (send_bluetooth_message(kind, payload)) {
    log_record(P + what + " sending BLUETOOTH_CHANNEL Message sent successfully..", LogLevel::Info,
               kLinkLogFile);
  } else {
    log_record(P + what + " Failed to send BluetoothMessage:", LogLevel::Error,
               error_object("sending on a disconnected channel"), kLinkLogFile);
  }
  if (kind == MessageKind::DeviceDisconnected) {
    log_record(P + "DeviceDisconnected sending BLUETOOTH_CHANNEL Disconnection message sent to the "
                   "channel.",
               LogLevel::Info, kLinkLogFile);
  }
}

// Waits, then prepares the first message with the connection number taken at acceptance. Each
// accepted key gets a higher number, so a task started for an earlier connection carries a
// different one.
Task<void> first_message_task(std::uint64_t connection) {
  co_await sleep_for(link_settings().first_message_delay);
  ble_first_msg_prepare(connection);
}

// Fills the in-memory registered key from the database when there is none yet; a key already in
// memory is kept and no read is made. After a failed read or a missing row nothing is set, and if
// that is still so when a key connects, on_device_connected registers that key with the back end.
Task<void> read_registered_key() {
  if (bluetooth_processing::registered_device()) co_return;
  auto row = co_await db_crud::read_ble();
  if (!row) {
    log_record(P + "Failed to read BLE device:", LogLevel::Error,
               error_object(row.error().display()), kLinkLogFile);
    co_return;
  }
  // The result has two levels: row tells whether the read worked, *row whether a record was found.
  if (!*row) {
    log_record(P + "No BLE device found in database.:", LogLevel::Warning, kLinkLogFile);
    co_return;
  }
  // The stored bleid fills both halves of the record. on_device_connected compares the second half
  // with the stripped device name, so a key is accepted only if its name equals this id.
  bluetooth_processing::set_registered_device(
      bluetooth_processing::DeviceRecord{(*row)->bleid, (*row)->bleid});
}

// register_connected_device: true when the back end took the key.
Task<bool> register_connected_device(std::string name) {
  // Without a known mobile number the back end is not called and the key is refused, as it is
  // after a failed request.
  const std::string mobileno = session::user_mobileno();
  if (mobileno == session::kUnknown) {
    log_record(P + "DeviceConnected No mobile number found.", LogLevel::Warning, kLinkLogFile);
    co_return false;
  }
  // The name serves as both of the last two arguments, just as it fills both halves of
  // connected_device on acceptance.
  auto reply = co_await bluetooth_processing::regbledevice(mobileno, name, name);
  if (!reply) {
    const ApiError& e = reply.error();
    // Only the first two kinds are tested by name; whatever else comes back gets the JSON prefix.
    std::string display = e.kind() == ApiError::Kind::InternalError  ? "Internal error: "
                          : e.kind() == ApiError::Kind::NetworkError ? "Network request failed: "
                                                                     : "Failed to parse JSON: ";
    log_record(P + "DeviceConnected Error registering device", LogLevel::Error,
               error_object(display + e.text()), kLinkLogFile);
    co_return false;
  }
  log_record(P + "DeviceConnected Device registered successfully", LogLevel::Info, kLinkLogFile);
  co_return true;
}

// A refused key that the link connected is let go and the scan goes on.
Task<void> let_go(std::shared_ptr<ble::Adapter> adapter, std::shared_ptr<ble::Peripheral> p,
                  bool ours) {
  // A connection this link did not make is left standing: it is not disconnected, its id is not
  // passed over and the scan is not touched.
  if (!ours) co_return;
  bool resume = false;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Without this entry the key's next update in the same scan would connect it again, only for
    // it to be refused again.
    s.passed_over.insert(p->id());
    // Compares pointers, not ids. This works because on_device_connected has replaced the
    // adapter's handle with the attempt itself. Clearing the attempt also ends the busy state that
    // holds back on_device_updated.
    if (s.attempt == p) s.attempt.reset();
    resume = !s.scan_timed_out && !s.connected_peripheral;
  }
  (void)co_await p->disconnect();
  if (resume) {
    // Calls the adapter directly, since this file's start_scan would clear passed_over and raise
    // the scan number. The running watchdog therefore keeps its deadline: with a timeout of 30
    // seconds, a scan resumed after 10 has 20 left.
    auto started = co_await adapter->start_scan();
    if (!started) {
      log_record(P + "Failed to start scan:", LogLevel::Error, error_object(started.error()),
                 kLinkLogFile);
    }
  }
}

// Decides whether an advertising device is worth a connection. When the link is busy it only logs
// the device's properties and signal strength; when the id was passed over it does nothing
// further; otherwise it claims continue_to_connection and makes one attempt. A successful attempt
// is not yet an accepted key: on_device_connected judges it.
Task<void> on_device_updated(std::shared_ptr<ble::Adapter> adapter, const std::string& id) {
  log_record(P + "DeviceUpdated --------------------", LogLevel::Info,
             nlohmann::json{{"objectid", id}}, kLinkLogFile);
  bool busy = false;
  bool passed = false;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Three stages count as busy: an attempt being made, a connection waiting to be judged, and an
    // accepted key.
    busy = s.continue_to_connection || s.attempt || s.connected_peripheral;
    passed = s.passed_over.count(id) > 0;
    // Checked and set under one lock, so two callers cannot both find the link free and both
    // connect.
    if (!busy && !passed) s.continue_to_connection = true;
  }
  if (busy) {
    log_record(P + "Connection already in progress or established.", LogLevel::Warning,
               kLinkLogFile);
    auto p = co_await adapter->peripheral(id);
    if (p) {
      auto props = co_await (*p)->properties();
      if (!props) {
        log_record(P + "DeviceUpdated Failed to get properties for RSSI:", LogLevel::Error,
                   error_object(props.error()), kLinkLogFile);
      } else if (!*props) {
        log_record(P + "DeviceUpdated Properties are not yet available for this device for RSSI.",
                   LogLevel::Warning, kLinkLogFile);
      } else {
        log_record(P + "DeviceUpdated watch_rssi RSSI device properties:", LogLevel::Info,
                   nlohmann::json{{"device properties", ble::properties_to_json(**props)}},
                   kLinkLogFile);
        // A failed query counts the same as not connected here, since this branch only writes
        // records.
        auto c = co_await (*p)->is_connected();
        if (c && *c) {
          log_record(P + "DeviceUpdated watch_rssi RSSI device connected:", LogLevel::Info,
                     nlohmann::json{{"device connected", true}}, kLinkLogFile);
        }
        if ((*props)->rssi) {
          log_record(P + "DeviceUpdated watch_rssi RSSI value:", LogLevel::Info,
                     nlohmann::json{{"RSSI", *(*props)->rssi}}, kLinkLogFile);
        }
      }
    }
  } else if (!passed) {
    log_record(P + "Continue to Connection.", LogLevel::Info, kLinkLogFile);
    log_record("Continue to Connection lock to true.", LogLevel::Info, kLinkLogFile);
    // The attempt is a coroutine of its own so that its early returns still reach the code below
    // that lowers continue_to_connection. A return from the outer function would leave the flag up
    // and make later updates look busy. It captures by reference, which holds because it is
    // awaited while this frame is alive.
    auto attempt = [&]() -> Task<void> {
      auto p = co_await adapter->peripheral(id);
      if (!p) {
        log_record(P + "DeviceUpdated Failed to get peripheral:", LogLevel::Error,
                   error_object(p.error()), kLinkLogFile);
        co_return;
      }
      auto props = co_await (*p)->properties();
      if (!props) {
        log_record(P + "DeviceUpdated Failed to get properties:", LogLevel::Error,
                   error_object(props.error()), kLinkLogFile);
        co_return;
      }
      if (!*props) {
        log_record(P + "DeviceUpdated Properties are not yet available for this device.",
                   LogLevel::Warning, kLinkLogFile);
        co_return;
      }
      log_record(P + "Updated properties", LogLevel::Info,
                 nlohmann::json{{"objectproperties", ble::properties_to_json(**props)}},
                 kLinkLogFile);
      const std::string candidate =
          (*props)->local_name ? strip_bracketed_name(*(*props)->local_name) : std::string();
      // Both tests come before connecting, to spare unrelated devices a connection.
      // on_device_connected repeats them on fresh properties.
      if (!has_service(**props) || !is_supported_device_name(candidate)) {
        log_record(P + "DeviceUpdated Device does not meet criteria, continuing to monitor...",
                   LogLevel::Warning, kLinkLogFile);
        co_return;
      }
      // Someone else's connection is not this link's attempt.
      auto already = co_await (*p)->is_connected();
      // A failed query does not end the attempt; connect is still tried.
      if (already && *already) co_return;
      log_record(P + "Device with required service and name found, processing...", LogLevel::Info,
                 kLinkLogFile);
      auto connected = co_await (*p)->connect();
      if (!connected) {
        log_record(P + "DeviceUpdated Failed to connect:", LogLevel::Error,
                   error_object(connected.error()), kLinkLogFile);
        co_return;
      }
      // These properties are only logged, so failing to read them does not undo the connection.
      auto again = co_await (*p)->properties();
      if (again) {
        log_record("Connected to device", LogLevel::Info,
                   nlohmann::json{{"objectproperties", *again ? ble::properties_to_json(**again)
                                                              : nlohmann::json(nullptr)}},
                   kLinkLogFile);
      } else {
        log_record(P + "DeviceUpdated Failed to get properties after connection:", LogLevel::Error,
                   error_object(again.error()), kLinkLogFile);
      }
      {
        auto& s = link_state();
        std::lock_guard lock(s.mutex);
        // Marks the connection as the link's own. Events are handled one after another, so a
        // DeviceConnected event that is already queued is looked at after this is set. It also
        // keeps the link busy once continue_to_connection has been lowered.
        s.attempt = *p;
      }
      // Scanning ends while the key is being judged; let_go starts it again if the key is refused.
      // A failed stop is only logged and the attempt stands.
      auto stopped = co_await adapter->stop_scan();
      if (!stopped) {
        log_record(P + "DeviceUpdated Failed to stop scanning:", LogLevel::Error,
                   error_object(stopped.error()), kLinkLogFile);
      }
    };
    co_await attempt();
  }
  log_record(P + "DeviceUpdated Continue to Connection lock to false before.", LogLevel::Info,
             kLinkLogFile);
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Only the call that raised the flag lowers it. A busy call must leave it alone, because it
    // may belong to an attempt still under way.
    if (!busy && !passed) s.continue_to_connection = false;
  }
  log_record(P + "DeviceUpdated Continue to Connection lock to false after.", LogLevel::Info,
             kLinkLogFile);
}

// Judges a connected device and accepts or refuses it. It passes through the service check,
// service discovery, the name check and the registration check; a failure at any of these goes
// through let_go. Acceptance stores the key, tells the channel, and starts the notification
// listener and the delayed first message.
Task<void> on_device_connected(std::shared_ptr<ble::Adapter> adapter, const std::string& id) {
  log_record(P + "DeviceConnected --------------------", LogLevel::Info, nlohmann::json{{"id", id}},
             kLinkLogFile);
  auto p = co_await adapter->peripheral(id);
  if (!p) {
    log_record(P + "DeviceConnected Failed to get peripheral for ID ", LogLevel::Error,
               nlohmann::json{{"error", p.error()}, {"id", id}}, kLinkLogFile);
    co_return;
  }
  bool ours = false;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // True when this link made the connection. It decides later whether a refusal disconnects the
    // device or leaves it alone.
    ours = s.attempt && s.attempt->id() == id;
    // Another device while a key is accepted or an attempt is out is left alone.
    if (!ours && (s.connected_peripheral || s.attempt)) co_return;
    // Takes the very object that connect was called on in place of the one the adapter just
    // returned, which let_go relies on when it compares pointers.
    if (ours) *p = s.attempt;
  }
  auto key = *p;
  auto props = co_await key->properties();
  if (!props) {
    log_record(P + "DeviceConnected Error retrieving properties for connected device:",
               LogLevel::Error, error_object(props.error()), kLinkLogFile);
    co_return co_await let_go(adapter, key, ours);
  }
  if (!*props) {
    log_record(P + "DeviceConnected No properties found for connected device:", LogLevel::Error,
               kLinkLogFile);
    co_return co_await let_go(adapter, key, ours);
  }
  if (!has_service(**props)) {
    log_record(
        P + "DeviceConnected Device does not have the required service, continuing to scan...",
        LogLevel::Error, kLinkLogFile);
    co_return co_await let_go(adapter, key, ours);
  }
  log_record(P + "DeviceConnected connected device", LogLevel::Info,
             nlohmann::json{{"peripheral", id}}, kLinkLogFile);
  auto discovered = co_await key->discover_services();
  if (!discovered) {
    log_record(P + "DeviceConnected Service discovery failed", LogLevel::Error,
               error_object(discovered.error()), kLinkLogFile);
    co_return co_await let_go(adapter, key, ours);
  }
  // Read again after discovery, because the name judged below comes from these properties and not
  // from the earlier ones.
  auto again = co_await key->properties();
  if (!again) {
    log_record(P + "DeviceConnected Failed to re-get properties after connection:", LogLevel::Error,
               error_object(again.error()), kLinkLogFile);
    co_return co_await let_go(adapter, key, ours);
  }
  if (!*again) {
    log_record(P + "DeviceConnected No properties available after connection", LogLevel::Error,
               kLinkLogFile);
    co_return co_await let_go(adapter, key, ours);
  }
  // A missing name becomes "Unknown" and goes through the same name check as a real one.
  const std::string name = strip_bracketed_name((*again)->local_name.value_or("Unknown"));
  if (!is_supported_device_name(name)) {
    log_record(P + "DeviceConnected Not a valid Vormilex device. Disconnecting...",
               LogLevel::Warning, nlohmann::json{{"connected_device", name}}, kLinkLogFile);
    co_return co_await let_go(adapter, key, ours);
  }
  // Three outcomes: with nothing registered, the back end must take the key first; with an equal
  // name, it is accepted at once; with a different name, it is refused. If "A" is registered, a
  // device named "B" is let go without a call to the back end.
  auto registered = bluetooth_processing::registered_device();
  if (!registered) {
    log_record(P + "DeviceConnected No registered device to compare.", LogLevel::Warning,
               kLinkLogFile);
    // The key serves only once the back end registered it for this user.
    if (!co_await register_connected_device(name)) co_return co_await let_go(adapter, key, ours);
  } else if (registered->second == name) {
    log_record("BluetoothBackgroundProcess DeviceConnected Device name matches", LogLevel::Info,
               nlohmann::json{{"reg_device", registered->second}}, kLinkLogFile);
  } else {
    log_record(P + "DeviceConnected Device name does not match registered device. Disconnecting...",
               LogLevel::Error,
               nlohmann::json{{"connected_device", name}, {"reg_device", registered->second}},
               kLinkLogFile);
    co_return co_await let_go(adapter, key, ours);
  }
  std::uint64_t connection = 0;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Logged out, or another key accepted, while this one was registered.
    if (s.connected_peripheral || (!ours && s.attempt)) co_return;
    // The attempt turns into the accepted key under one lock, so no other holder of the lock sees
    // the link free in between.
    if (ours) s.attempt.reset();
    s.connected_peripheral = key;
    s.connected_device = std::make_pair(name, name);
    // Numbers this acceptance; the listener and the first message task both carry it. If the last
    // key had 2, this one gets 3, even when it is the same device.
    connection = ++s.connection_number;
  }
  // Sent once the state is stored and the lock released, so code reacting to the message can find
  // the key in the link state.
  send_device_message(MessageKind::DeviceConnected,
                      nlohmann::json{{"device_name", name}, {"is_connected", true}}.dump());
  spawn_link_task(listen_for_notifications(key, connection), "listen_for_notifications");
  // The hook is optional; when it is not set, the key is accepted without a desktop notification.
  if (auto hooks = link_hooks(); hooks.send_desktop_notification) {
    hooks.send_desktop_notification("Vormilex Biometric Device Connected");
  }
  spawn_link_task(first_message_task(connection), "ble_first_message");
}

// Handles the loss of a connection, whether it was a pending attempt or the accepted key. A
// pending attempt must be cleared here, or on_device_updated would go on treating the link as
// busy. The accepted key is released only if the ids match.
Task<void> on_device_disconnected(std::shared_ptr<ble::Adapter> adapter, const std::string& id) {
  log_record("BluetoothBackgroundProcess: DeviceDisconnected event received for", LogLevel::Info,
             nlohmann::json{{"id", id}}, kLinkLogFile);
  std::shared_ptr<ble::Peripheral> connected;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Copied so that the checks below can run without the lock; the shared pointer keeps the
    // peripheral alive meanwhile.
    connected = s.connected_peripheral;
    // An attempt that dropped before it was judged.
    if (s.attempt && s.attempt->id() == id) s.attempt.reset();
  }
  if (!connected) {
    log_record(P + "DeviceDisconnected No currently connected device found in the global state.",
               LogLevel::Error, kLinkLogFile);
    co_return;
  }
  log_record("DeviceDisconnected Currently connected device checked. ID", LogLevel::Info,
             nlohmann::json{{"id", connected->id()}}, kLinkLogFile);
  if (connected->id() != id) {
    log_record(
        P + "DeviceDisconnected No action taken as the disconnected device does not match the "
            "currently connected device.",
        LogLevel::Error, kLinkLogFile);
    co_return;
  }
  log_record("DeviceDisconnected Match found: Our connected device was disconnected.",
             LogLevel::Info, kLinkLogFile);
  // The scan is stopped and not started again here. A new one begins with a call to
  // connect_to_specific_ble_device.
  auto stopped = co_await adapter->stop_scan();
  if (!stopped) {
    log_record(P + "DeviceDisconnected Failed to stop scanning:", LogLevel::Error,
               error_object(stopped.error()), kLinkLogFile);
  }
  release_connected_key(id);
}

// Routes one event. Updates, connections and disconnections are awaited to their end, while the
// other kinds are only logged; a discovery alone does not lead to a connection, an update does.
Task<void> handle_event(std::shared_ptr<ble::Adapter> adapter, const ble::CentralEvent& e) {
  using K = ble::CentralEvent::Kind;
  switch (e.kind) {
    case K::DeviceDiscovered:
      log_record(
          "BluetoothBackgroundProcess: connect_to_specific_ble_device DeviceDiscovered "
          "------------",
          LogLevel::Info, nlohmann::json{{"objectid", e.id}}, kLinkLogFile);
      break;
    case K::DeviceUpdated:
      co_await on_device_updated(adapter, e.id);
      break;
    case K::DeviceConnected:
      co_await on_device_connected(adapter, e.id);
      break;
    case K::DeviceDisconnected:
      co_await on_device_disconnected(adapter, e.id);
      break;
    case K::ManufacturerDataAdvertisement:
      log_record(
          ">>>>>>>>>>>>>>>>>>>>>>>>>>>>BluetoothBackgroundProcess listen_for_events "
          "ManufacturerDataAdvertisement:",
          LogLevel::Info, nlohmann::json{{"id", e.id}, {"manufacturer_data", e.data}},
          kLinkLogFile);
      break;
    case K::ServiceDataAdvertisement:
      log_record(
          ">>>>>>>>>>>>>>>>>>>>>>>>>>>>BluetoothBackgroundProcess listen_for_events "
          "ServiceDataAdvertisement:",
          LogLevel::Info, nlohmann::json{{"id", e.id}, {"service_data", e.data}}, kLinkLogFile);
      break;
    case K::ServicesAdvertisement:
      log_record(
          ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>BluetoothBackgroundProcess listen_for_events "
          "ServicesAdvertisement:",
          LogLevel::Info, nlohmann::json{{"id", e.id}, {"services", e.data}}, kLinkLogFile);
      break;
    case K::StateUpdate:
      log_record("BluetoothBackgroundProcess listen_for_events StateUpdate:", LogLevel::Info,
                 nlohmann::json{{"state", state_name(e.state)}}, kLinkLogFile);
      break;
  }
}

// Must run on every way out once connect_task_running is set. Both fields change together, because
// a running flag without an adapter means "still starting" to connect_to_specific_ble_device,
// which would then return at once on each later call.
void connect_task_ended() {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  s.connect_task_running = false;
  s.adapter.reset();
}

}  // namespace

// Creates the BLE manager once and checks that it has an adapter. No adapter is kept here;
// connect_to_specific_ble_device asks the manager for one again.
Task<void> init() {
  log_record("BluetoothBackgroundProcess: Initialization starting...", LogLevel::Info,
             kLinkLogFile);
  bool first = false;
  // Stays as it is when no creation error is at hand, for instance on a later call that finds no
  // manager.
  std::string why_not = "no manager";
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    first = !s.manager_set;
    // Claimed before the creation, so a second call arriving meanwhile does not create another
    // manager. The flag stays set after a failure, so creation is not repeated.
    s.manager_set = true;
  }
  if (first) {
    log_record("BluetoothBackgroundProcess init: Creating new BLE manager...", LogLevel::Info,
               kLinkLogFile);
    // Creating the manager talks to the bus: off the workers.
    auto make = [factory = link_hooks().make_central] {
      return std::optional<ble::BleResult<std::shared_ptr<ble::Central>>>(factory());
    };
    auto made = co_await run_blocking(*get_runtime_handle(), std::move(make));
    // An empty made means the blocking call gave no result; a made without a value inside holds
    // the factory's own error, which goes into the record below.
    if (made && *made) {
      auto& s = link_state();
      std::lock_guard lock(s.mutex);
      s.manager = **made;
    } else {
      why_not = made ? made->error() : std::string("no manager");
    }
  }
  std::shared_ptr<ble::Central> manager;
  {
    // Read from the state and not from made, so that a call that was not the first gets the
    // manager created earlier.
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    manager = s.manager;
  }
  if (!manager) {
    // No bus or no BlueZ: BLE stays off for this run, with this one record.
    log_record("BluetoothBackgroundProcess init: BLE manager initialization failed.",
               LogLevel::Error, error_object(why_not), kLinkLogFile);
    co_return;
  }
  log_record("BluetoothBackgroundProcess init: BLE manager initialized.", LogLevel::Info,
             kLinkLogFile);
  auto adapters = co_await manager->adapters();
  if (!adapters) {
    log_record("BluetoothBackgroundProcess init Failed to get BLE adapters:", LogLevel::Error,
               error_object(adapters.error()), kLinkLogFile);
    co_return;
  }
  if (adapters->empty()) {
    log_record("BluetoothBackgroundProcess init No BLE adapters found.", LogLevel::Error,
               kLinkLogFile);
    co_return;
  }
  log_record("BluetoothBackgroundProcess init: BLE adapters found.", LogLevel::Info, kLinkLogFile);
  log_record("BluetoothBackgroundProcess: Initializing BLE adapter...", LogLevel::Info,
             kLinkLogFile);
  log_record("BluetoothBackgroundProcess: BLE adapter initialized.", LogLevel::Info, kLinkLogFile);
  log_record("BluetoothBackgroundProcess: Initialization complete.", LogLevel::Info, kLinkLogFile);
}

// Either becomes the connect task or passes the request to the one already running. The task
// subscribes to events, starts the scan and then stays in the event loop until the stream ends, so
// the caller that becomes the task does not get control back until then.
Task<void> connect_to_specific_ble_device() {
  log_record("BluetoothBackgroundProcess: connect_to_specific_ble_device called.", LogLevel::Info,
             kLinkLogFile);
  co_await read_registered_key();
  log_record(P + "Proceeding with BLE device operations.", LogLevel::Info, kLinkLogFile);
  std::shared_ptr<ble::Adapter> running;
  std::shared_ptr<ble::Central> manager;
  bool manager_set = false;
  bool starting = false;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    manager_set = s.manager_set;
    manager = s.manager;
    if (s.connect_task_running) {
      running = s.adapter;
      // The task is still starting: the scan it is about to start serves this call.
      starting = !running;
    } else if (manager) {
      // Claimed under the same lock as the check, so two calls cannot both become the connect
      // task. Without a manager it stays unset, which is why the manager error below has nothing
      // to undo.
      s.connect_task_running = true;
    }
  }
  if (starting) co_return;
  if (running) {
    // One connect task per adapter: this call restarts its scan.
    (void)co_await running->stop_scan();
    // Takes a new scan number, so the earlier watchdog goes stale and the full timeout begins
    // again. The events still arrive in the loop of the running task.
    co_await start_scan(running);
    co_return;
  }
  if (!manager_set || !manager) {
    log_record(P + "BLE Manager not initialized:", LogLevel::Error, kLinkLogFile);
    co_return;
  }
  auto adapters = co_await manager->adapters();
  if (!adapters || adapters->empty()) {
    const std::string reason = !adapters ? "Failed to fetch adapters" : "No adapters found";
    log_record(reason, LogLevel::Error, kLinkLogFile);
    log_record(P + "Failed to get central:", LogLevel::Error, error_object(reason), kLinkLogFile);
    connect_task_ended();
    co_return;
  }
  // The first adapter listed is the one used; the empty list was ruled out above.
  auto adapter = adapters->front();
  // Subscribed before the scan starts, so no event of it is missed.
  auto events = co_await adapter->events();
  if (!events) {
    log_record(P + "Failed to get events:", LogLevel::Error, error_object(events.error()),
               kLinkLogFile);
    connect_task_ended();
    co_return;
  }
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Published only after the subscription has worked. From here on, further calls restart the
    // scan instead of returning as "starting".
    s.adapter = adapter;
  }
  // A failed start is logged and the loop is entered anyway, so a later call can start the scan on
  // this adapter.
  co_await start_scan(adapter);
  for (;;) {
    // Events are awaited one by one, which gives the handlers their order. They also take the id
    // by reference into e, so running them detached would leave them with a dangling reference.
    auto e = co_await (*events)->pop();
    if (!e) break;
    co_await handle_event(adapter, *e);
  }
  connect_task_ended();
}

// Forgets the accepted key and reports the loss on the channel. The id is not consulted;
// on_device_disconnected matches it before calling.
void release_connected_key(const std::string& /*id*/) {
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // Everything tied to the key goes under one lock, so that no work in progress is carried over
    // to the next key. connection_number is left alone and keeps counting, which gives the next
    // key a number of its own.
    s.connected_peripheral.reset();
    s.connected_device.reset();
    s.blefirstmsg = false;
    s.purpose = kNone;
    s.claim = 0;
    s.open_frame.reset();
    s.delete_check_claim = 0;
    s.finger_to_delete.reset();
    s.finger_to_enroll.reset();
    s.enroll_slot.reset();
  }
  log_record("DeviceDisconnected Connected device cleared from the global state.", LogLevel::Info,
             kLinkLogFile);
  // Same shape as the message sent on acceptance, with a fixed name and is_connected set to false.
  const std::string payload =
      nlohmann::json{{"device_name", "No Device"}, {"is_connected", false}}.dump();
  log_record("BluetoothBackgroundProcess DeviceDisconnected Disconnection message prepared ",
             LogLevel::Info, nlohmann::json{{"msg", payload}}, kLinkLogFile);
  send_device_message(MessageKind::DeviceDisconnected, payload);
}

// Asks the accepted key to disconnect but leaves the link state as it is. The state is cleared by
// release_connected_key when the DeviceDisconnected event is handled.
Task<void> disconnect_ble_device() {
  log_record("BluetoothBackgroundProcess disconnect_ble_device called", LogLevel::Info,
             kLinkLogFile);
  std::shared_ptr<ble::Peripheral> key;
  {
    auto& s = link_state();
    std::lock_guard lock(s.mutex);
    // The copy keeps the peripheral alive through the awaits below, even if the state is cleared
    // meanwhile.
    key = s.connected_peripheral;
  }
  if (!key) {
    log_record("BluetoothBackgroundProcess disconnect_ble_device No device is currently connected.",
               LogLevel::Error, kLinkLogFile);
    co_return;
  }
  // A failed query ends the call in the same way as a key that is not connected.
  auto connected = co_await key->is_connected();
  if (!connected || !*connected) {
    log_record("BluetoothBackgroundProcess disconnect_ble_device Device is not connected.",
               LogLevel::Error, kLinkLogFile);
    co_return;
  }
  log_record("BluetoothBackgroundProcess disconnect_ble_device Disconnecting from device:",
             LogLevel::Info, kLinkLogFile);
  auto done = co_await key->disconnect();
  if (done) {
    log_record("BluetoothBackgroundProcess disconnect_ble_device Disconnected successfully.:",
               LogLevel::Info, kLinkLogFile);
  } else {
    log_record("BluetoothBackgroundProcess disconnect_ble_device Error disconnecting device:",
               LogLevel::Error, nlohmann::json{{"e", done.error()}}, kLinkLogFile);
  }
}

}  // namespace vx::bluetooth
