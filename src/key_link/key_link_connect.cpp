// The connect task of the adapter (scan, watchdog, central events),
// acceptance and release of the key, and its disconnection.
#include <algorithm>

#include "flows/device_registration/device_registration.hpp"
#include "flows/device_registration/registered_device.hpp"
#include "key_link/frames.hpp"
#include "key_link/key_link.hpp"
#include "key_link/link_log_texts.hpp"
#include "logger/log_record.hpp"
#include "session/session_state.hpp"
#include "storage/db_crud/db_crud.hpp"

namespace vx::bluetooth {

namespace lt = log_text;
using nlohmann::json;

namespace {

// States other than the two named are logged as "Unknown", so a new adapter state needs no change
// here to be recorded.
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

// An empty service list gives false. The test runs on the advertised properties before an attempt
// and again on the properties of a connected device.
bool has_service(const ble::Properties& p) {
  return std::find(p.services.begin(), p.services.end(), kServiceUuid) != p.services.end();
}


}  // namespace

// --- the connect task ---------------------------------------------------------

Task<void> KeyLink::read_registered_key() {
  // A record already in memory wins. Storage is read only while none is set, so after a failed
  // read or a missing row the next connect call tries again.
  if (bluetooth_processing::registered_device()) co_return;
  auto row = co_await db_crud::read_ble();
  // The result has two layers: the outer one says whether the read worked, the inner one whether a
  // row exists. Both failures leave no registered device, and a connected key must then be
  // registered with the back end.
  if (!row) {
    log_.error(lt::kReadBleFailed, error_object(row.error().display()));
    co_return;
  }
  if (!*row) {
    log_.warning(lt::kNoBleRow);
    co_return;
  }
  // The stored id fills both halves of the record; on_device_connected compares the second half
  // with the key's name.
  bluetooth_processing::set_registered_device(
      bluetooth_processing::DeviceRecord{(*row)->bleid, (*row)->bleid});
}

Task<void> KeyLink::scan_watchdog(std::shared_ptr<ble::Adapter> adapter, std::uint64_t scan) {
  // The scan may be replaced during this sleep. If scan 3 is restarted as scan 4, watchdog 3
  // wakes, finds 4 instead of 3 and leaves the newer scan alone.
  co_await sleep_for(env_.settings.scan_timeout);
  // A newer scan has its own watchdog; a key was found.
  if (scan_number_ != scan || key_phase_ == KeyPhase::Accepted) co_return;
  // Set before the stop is awaited, so a let_go that makes its check during that wait does not
  // start the scan again. An attempt in flight does not hold this back; if its key is refused, the
  // scan stays off.
  scan_timed_out_ = true;
  log_.warning(lt::kScanTimeout);
  auto stopped = co_await adapter->stop_scan();
  if (!stopped) log_.error(lt::kScanTimeoutStopFailed, error_object(stopped.error()));
}

// A new scan: passed-over devices are tried again, and one watchdog serves it.
Task<void> KeyLink::start_scan(std::shared_ptr<ble::Adapter> adapter) {
  // The number moves on before the adapter is asked, so the previous watchdog is retired even if
  // this start fails.
  const std::uint64_t scan = ++scan_number_;
  scan_timed_out_ = false;
  passed_over_.clear();
  auto started = co_await adapter->start_scan();
  if (started) {
    log_.info(lt::kScanStarted);
    // The watchdog gets the local number, not scan_number_, which another restart may have raised
    // while the adapter was starting.
    start(scan_watchdog(adapter, scan), "scan_timeout_watchdog");
  } else {
    log_.error(lt::kScanStartFailed, error_object(started.error()));
  }
}

// Returning to Stopped is what lets a later connect_task call start a new event loop. The key's
// state is not touched.
void KeyLink::connect_task_ended() {
  connect_task_ = ConnectTask::Stopped;
  adapter_.reset();
}

// The call that finds the task Stopped becomes the event loop and returns only when the events end
// or the start fails. Calls made meanwhile restart the scan or return at once.
Task<void> KeyLink::connect_task() {
  log_.info(lt::kConnectCalled);
  // Done ahead of the state checks, so a call that merely restarts the scan also picks up a stored
  // key. The task state is read after this wait because another call may have changed it.
  co_await read_registered_key();
  log_.info(lt::kConnectProceeding);
  if (connect_task_ == ConnectTask::Starting) {
    // The task is still starting: the scan it is about to start serves this call.
    co_return;
  }
  if (connect_task_ == ConnectTask::Running) {
    // One connect task per adapter: this call restarts its scan.
    auto adapter = adapter_;
    (void)co_await adapter->stop_scan();
    co_await start_scan(adapter);
    co_return;
  }
  if (!initialised_ || !manager_) {
    log_.error(lt::kConnectNoManager);
    co_return;
  }
  // Set with no await since the state was checked. A second call arriving during the adapter
  // lookup sees Starting and returns, so two event loops cannot be started.
  connect_task_ = ConnectTask::Starting;
  auto adapters = co_await manager_->adapters();
  // A failed lookup and an empty list end alike, and the state goes back to Stopped so that a
  // later call can try again.
  if (!adapters || adapters->empty()) {
    const char* reason = !adapters ? lt::kFetchAdaptersFailed : lt::kNoAdaptersFound;
    log_.error(reason);
    log_.error(lt::kNoCentral, error_object(reason));
    connect_task_ended();
    co_return;
  }
  auto adapter = adapters->front();
  // Subscribed before the scan starts, so no event of it is missed.
  auto events = co_await adapter->events();
  if (!events) {
    log_.error(lt::kNoEvents, error_object(events.error()));
    connect_task_ended();
    co_return;
  }
  // The adapter is stored together with the Running state, with no await between, because a
  // restarting call uses adapter_ without testing it.
  adapter_ = adapter;
  connect_task_ = ConnectTask::Running;
  // A scan that fails to start does not end the loop; a later connect_task call can restart it
  // through the Running branch.
  co_await start_scan(adapter);
  for (;;) {
    // Each event is handled to its end before the next is taken. So when attempt() connects a key,
    // attempt_ is set before the loop handles the matching DeviceConnected event. An empty result
    // means the event stream has ended.
    auto e = co_await (*events)->pop();
    if (!e) break;
    co_await handle_event(adapter, std::move(*e));
  }
  connect_task_ended();
}

Task<void> KeyLink::handle_event(std::shared_ptr<ble::Adapter> adapter, ble::CentralEvent e) {
  using K = ble::CentralEvent::Kind;
  // Three kinds move the key's state: an update may start an attempt, a connection is judged, a
  // disconnection releases. The others are only logged, so a discovery alone never leads to an
  // attempt.
  switch (e.kind) {
    case K::DeviceDiscovered:
      log_.info(lt::kEventDiscovered, json{{"objectid", e.id}});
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
      log_.info(lt::kEventManufacturerData, json{{"id", e.id}, {"manufacturer_data", e.data}});
      break;
    case K::ServiceDataAdvertisement:
      log_.info(lt::kEventServiceData, json{{"id", e.id}, {"service_data", e.data}});
      break;
    case K::ServicesAdvertisement:
      log_.info(lt::kEventServices, json{{"id", e.id}, {"services", e.data}});
      break;
    case K::StateUpdate:
      log_.info(lt::kEventStateUpdate, json{{"state", state_name(e.state)}});
      break;
  }
}

// --- DeviceUpdated: an attempt -------------------------------------------------

Task<void> KeyLink::attempt(std::shared_ptr<ble::Adapter> adapter, std::string id) {
  // Each early return below leaves the phase at None and does not pass the device over, so its
  // next update may start another attempt.
  auto p = co_await adapter->peripheral(id);
  if (!p) {
    log_.error(lt::kUpdatedNoPeripheral, error_object(p.error()));
    co_return;
  }
  auto props = co_await (*p)->properties();
  if (!props) {
    log_.error(lt::kUpdatedPropertiesFailed, error_object(props.error()));
    co_return;
  }
  if (!*props) {
    log_.warning(lt::kUpdatedNoProperties);
    co_return;
  }
  log_.info(lt::kUpdatedProperties, json{{"objectproperties", ble::properties_to_json(**props)}});
  const std::string candidate =
      (*props)->local_name ? strip_bracketed_name(*(*props)->local_name) : std::string();
  // Filters on advertised data before any connection is made. Both tests are repeated in
  // on_device_connected on properties read after connecting.
  if (!has_service(**props) || !is_supported_device_name(candidate)) {
    log_.warning(lt::kUpdatedNotCandidate);
    co_return;
  }
  // Someone else's connection is not this link's attempt.
  auto already = co_await (*p)->is_connected();
  // Only a definite yes stops the attempt; if the query itself fails, the connection is still
  // tried.
  if (already && *already) co_return;
  log_.info(lt::kUpdatedCandidate);
  auto connected = co_await (*p)->connect();
  if (!connected) {
    log_.error(lt::kUpdatedConnectFailed, error_object(connected.error()));
    co_return;
  }
  auto again = co_await (*p)->properties();
  // This second read serves the log only, and its failure does not undo the connection.
  if (again) {
    log_.info(lt::kConnectedToDevice,
         json{{"objectproperties", *again ? ble::properties_to_json(**again) : json(nullptr)}});
  } else {
    log_.error(lt::kUpdatedPropertiesAfterFailed, error_object(again.error()));
  }
  // Set only once the connection succeeded, and before the next await. on_device_connected
  // recognises the link's own connection by this object, and the phase makes further updates take
  // the busy branch.
  attempt_ = *p;
  key_phase_ = KeyPhase::Attempting;
  // Scanning rests while the key is judged; let_go resumes it after a refusal. A failed stop is
  // logged and the attempt goes on.
  auto stopped = co_await adapter->stop_scan();
  if (!stopped) log_.error(lt::kUpdatedStopScanFailed, error_object(stopped.error()));
}

Task<void> KeyLink::on_device_updated(std::shared_ptr<ble::Adapter> adapter, std::string id) {
  log_.info(lt::kUpdated, json{{"objectid", id}});
  // The connect task handles one event at a time: an attempt in flight or an
  // accepted key is all that makes it busy.
  const bool busy = key_phase_ != KeyPhase::None;
  const bool passed = passed_over_.count(id) > 0;
  if (busy) {
    // While busy, an update only feeds the log with properties and signal strength; the link's
    // state stays as it is.
    log_.warning(lt::kUpdatedBusy);
    auto p = co_await adapter->peripheral(id);
    if (p) {
      auto props = co_await (*p)->properties();
      if (!props) {
        log_.error(lt::kRssiPropertiesFailed, error_object(props.error()));
      } else if (!*props) {
        log_.warning(lt::kRssiNoProperties);
      } else {
        log_.info(lt::kRssiProperties, json{{"device properties", ble::properties_to_json(**props)}});
        auto c = co_await (*p)->is_connected();
        if (c && *c) log_.info(lt::kRssiConnected, json{{"device connected", true}});
        if ((*props)->rssi) log_.info(lt::kRssiValue, json{{"RSSI", *(*props)->rssi}});
      }
    }
  } else if (!passed) {
    // Reached only when the link is idle and the device was not refused. A passed-over device gets
    // no attempt until start_scan clears the set.
    log_.info(lt::kContinue);
    log_.info(lt::kContinueLockTrue);
    co_await attempt(adapter, id);
  }
  // These are log records only: no lock is taken or released here, and key_phase_ alone decides
  // whether the link is busy.
  log_.info(lt::kLockFalseBefore);
  log_.info(lt::kLockFalseAfter);
}

// --- DeviceConnected: acceptance ----------------------------------------------

Task<bool> KeyLink::register_connected_device(std::string name) {
  const std::string mobileno = session::user_mobileno();
  // Without a user's number there is nothing to register the key under, so the back end is not
  // called and the caller refuses the key.
  if (mobileno == session::kUnknown) {
    log_.warning(lt::kNoMobileNumber);
    co_return false;
  }
  // The name serves as both device arguments, just as read_registered_key puts one value in both
  // halves of its record.
  auto reply = co_await bluetooth_processing::regbledevice(mobileno, name, name);
  if (!reply) {
    const ApiError& e = reply.error();
    // The last arm takes every kind other than internal and network errors, so all of those are
    // logged with the parse error text.
    const char* display = e.kind() == ApiError::Kind::InternalError  ? lt::kInternalError
                          : e.kind() == ApiError::Kind::NetworkError ? lt::kNetworkError
                                                                     : lt::kParseError;
    log_.error(lt::kRegisterFailed, error_object(display + e.text()));
    co_return false;
  }
  log_.info(lt::kRegistered);
  co_return true;
}

// A refused key that the link connected is let go and the scan goes on.
Task<void> KeyLink::let_go(std::shared_ptr<ble::Adapter> adapter,
                           std::shared_ptr<ble::Peripheral> p, bool ours) {
  // A connection the link did not make is neither cut nor passed over.
  if (!ours) co_return;
  // Without this entry a refused key that keeps advertising would be connected and refused again
  // as soon as the scan resumes.
  passed_over_.insert(p->id());
  if (attempt_ == p) {
    attempt_.reset();
    if (key_phase_ == KeyPhase::Attempting) key_phase_ = KeyPhase::None;
  }
  // Decided before the disconnect is awaited. A scan that timed out stays off, and none is wanted
  // once a key is accepted.
  const bool resume = !scan_timed_out_ && key_phase_ != KeyPhase::Accepted;
  (void)co_await p->disconnect();
  if (resume) {
    // This calls the adapter directly, not the link's own start_scan, which would clear
    // passed_over_ and retry the refused key. The scan number stays, so the running watchdog still
    // limits the total time.
    auto started = co_await adapter->start_scan();
    if (!started) log_.error(lt::kScanStartFailed, error_object(started.error()));
  }
}

Task<void> KeyLink::first_message_later(std::uint64_t connection) {
  // The key may be released or replaced during this delay, so the number of the acceptance it was
  // started for is handed on.
  co_await sleep_for(env_.settings.first_message_delay);
  first_message(connection);
}

// Judges a connected device in steps: service, discovery, name, registration. A refusal at any of
// them goes through let_go, and no accepted state is written until all have passed.
Task<void> KeyLink::on_device_connected(std::shared_ptr<ble::Adapter> adapter, std::string id) {
  log_.info(lt::kConnected, json{{"id", id}});
  auto p = co_await adapter->peripheral(id);
  if (!p) {
    log_.error(lt::kConnectedNoPeripheral, json{{"error", p.error()}, {"id", id}});
    co_return;
  }
  // A device connected by something else is still judged when the link is idle, but let_go will
  // then leave its connection alone.
  const bool ours = attempt_ && attempt_->id() == id;
  // Another device while a key is accepted or an attempt is out is left alone.
  if (!ours && key_phase_ != KeyPhase::None) co_return;
  // Taking attempt_ itself makes the pointer comparison in let_go hold without relying on the
  // lookup to return the same object.
  auto key = ours ? attempt_ : *p;
  auto props = co_await key->properties();
  if (!props) {
    log_.error(lt::kConnectedPropertiesFailed, error_object(props.error()));
    co_return co_await let_go(adapter, key, ours);
  }
  if (!*props) {
    log_.error(lt::kConnectedNoProperties);
    co_return co_await let_go(adapter, key, ours);
  }
  if (!has_service(**props)) {
    log_.error(lt::kConnectedNoService);
    co_return co_await let_go(adapter, key, ours);
  }
  log_.info(lt::kConnectedDevice, json{{"peripheral", id}});
  // A BLE client learns a device's characteristics through discovery, so this has to come before
  // the notification reader is started.
  auto discovered = co_await key->discover_services();
  if (!discovered) {
    log_.error(lt::kDiscoveryFailed, error_object(discovered.error()));
    co_return co_await let_go(adapter, key, ours);
  }
  // The name judged below comes from this later read, not from the one made before discovery.
  auto again = co_await key->properties();
  if (!again) {
    log_.error(lt::kConnectedPropertiesAgainFailed, error_object(again.error()));
    co_return co_await let_go(adapter, key, ours);
  }
  if (!*again) {
    log_.error(lt::kConnectedNoPropertiesAgain);
    co_return co_await let_go(adapter, key, ours);
  }
  // A device without a name is judged as "Unknown" by the same name test, so it needs no branch of
  // its own.
  const std::string name = strip_bracketed_name((*again)->local_name.value_or("Unknown"));
  if (!is_supported_device_name(name)) {
    log_.warning(lt::kNotOurDevice, json{{"connected_device", name}});
    co_return co_await let_go(adapter, key, ours);
  }
  // Three cases follow: no record asks the back end, an equal name is accepted, a different one is
  // refused. With "A" registered and "B" connected, "B" is let go without a call to the back end.
  auto registered = bluetooth_processing::registered_device();
  if (!registered) {
    log_.warning(lt::kNoRegisteredDevice);
    // The key serves only once the back end registered it for this user.
    if (!co_await register_connected_device(name)) co_return co_await let_go(adapter, key, ours);
  } else if (registered->second == name) {
    log_.info(lt::kNameMatches, json{{"reg_device", registered->second}});
  } else {
    log_.error(lt::kNameMismatch, json{{"connected_device", name}, {"reg_device", registered->second}});
    co_return co_await let_go(adapter, key, ours);
  }
  // Logged out, or another key accepted, while this one was registered.
  if (key_phase_ == KeyPhase::Accepted || (!ours && attempt_)) co_return;
  // There is no await from here to the end, so no other step on the strand sees a half-accepted
  // key.
  if (ours) attempt_.reset();
  key_phase_ = KeyPhase::Accepted;
  key_ = key;
  device_name_ = name;
  // Never reset on release, so a number is not used twice: the first acceptance is 1, and a
  // reconnection of the same key is 2. The reader and the delayed message each carry the number
  // they were started with.
  const std::uint64_t connection = ++connection_;
  log_.info(lt::kConnectedSending);
  // Handed to the sink before the reader starts, so the connection is announced ahead of anything
  // the key replies.
  emit(DeviceConnected{name});
  log_.info(lt::kConnectedSent);
  start(read_notifications(key, connection), "listen_for_notifications");
  // The callback is optional; an environment without one simply shows no desktop notification.
  if (env_.send_desktop_notification) env_.send_desktop_notification(lt::kNotificationText);
  start(first_message_later(connection), "ble_first_message");
}

// --- DeviceDisconnected: release ----------------------------------------------

void KeyLink::release_key() {
  // Everything is cleared without an await and before the event is emitted, so whoever reacts to
  // the event finds the link already without a key.
  key_.reset();
  device_name_.clear();
  key_phase_ = KeyPhase::None;
  first_message_sent_ = false;
  // The key can no longer answer, so the pending command ends here, along with the finger to
  // delete, the finger to enrol and its slot.
  end_pending({.finger_to_delete = true, .enroll_state = true});
  log_.info(lt::kKeyCleared);
  const DeviceDisconnected gone;
  log_.info(lt::kDisconnectionPrepared, json{{"msg", event_record(gone).dump()}});
  log_.info(lt::kDisconnectedSending);
  emit(gone);
  log_.info(lt::kDisconnectedSent);
  log_.info(lt::kDisconnectionSentToChannel);
}

Task<void> KeyLink::on_device_disconnected(std::shared_ptr<ble::Adapter> adapter, std::string id) {
  log_.info(lt::kDisconnectedEvent, json{{"id", id}});
  // The copy keeps the peripheral alive and the comparison steady while the scan stop is awaited.
  auto connected = key_;
  // An attempt that dropped before it was judged.
  if (attempt_ && attempt_->id() == id) {
    // The device is not added to passed_over_, since it dropped before being refused. With no
    // accepted key, the method then ends at the next check.
    attempt_.reset();
    if (key_phase_ == KeyPhase::Attempting) key_phase_ = KeyPhase::None;
  }
  if (!connected) {
    log_.error(lt::kDisconnectedNoKey);
    co_return;
  }
  log_.info(lt::kDisconnectedChecked, json{{"id", connected->id()}});
  // Another device's disconnection must not release the accepted key or end its pending command.
  if (connected->id() != id) {
    log_.error(lt::kDisconnectedOther);
    co_return;
  }
  log_.info(lt::kDisconnectedMatch);
  // The key is released whether or not the scan could be stopped, because its connection is
  // already gone.
  auto stopped = co_await adapter->stop_scan();
  if (!stopped) log_.error(lt::kDisconnectedStopScanFailed, error_object(stopped.error()));
  release_key();
}

// --- disconnectthedevice --------------------------------------------------------

Task<void> KeyLink::disconnect_key() {
  log_.info(lt::kDisconnectCalled);
  // A local copy, since key_ may be reset by a release while the calls below are awaited.
  auto key = key_;
  if (!key) {
    log_.error(lt::kDisconnectNoKey);
    co_return;
  }
  auto connected = co_await key->is_connected();
  // A failed query counts as not connected, so no disconnect is sent in either case.
  if (!connected || !*connected) {
    log_.error(lt::kDisconnectNotConnected);
    co_return;
  }
  log_.info(lt::kDisconnecting);
  // This only asks for the disconnection. key_ and the pending command stay until the central
  // reports it and on_device_disconnected calls release_key, so a caller must not take the key as
  // released on return.
  auto done = co_await key->disconnect();
  if (done) {
    log_.info(lt::kDisconnectDone);
  } else {
    log_.error(lt::kDisconnectFailed, json{{"e", done.error()}});
  }
}

}  // namespace vx::bluetooth
