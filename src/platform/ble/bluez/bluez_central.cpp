/*
 * Keeps an in-memory mirror of the adapters, devices, services and characteristics BlueZ exposes,
 * and implements the Central, Adapter and Peripheral interfaces on top of it. The mirror is filled
 * once from the object list and then kept current by D-Bus signals, which also feed the event
 * streams (per adapter) and notification streams (per device). Most public calls are coroutines
 * that post a function to the loop thread, where it reads the mirror or starts an asynchronous
 * D-Bus call, and then await a reply queue. Adapters and peripherals share one Core and carry
 * little more than an object path into it.
 */
#include "platform/ble/bluez/bluez_central.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/errors/co_try.hpp"
#include "platform/ble/bluez/dbus_loop.hpp"

namespace vx::ble {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kAdapter1 = "org.bluez.Adapter1";
constexpr const char* kDevice1 = "org.bluez.Device1";
constexpr const char* kService1 = "org.bluez.GattService1";
constexpr const char* kCharacteristic1 = "org.bluez.GattCharacteristic1";

using PropertyMap = std::map<std::string, sdbus::Variant>;
using InterfaceMap = std::map<std::string, PropertyMap>;
using ObjectMap = std::map<sdbus::ObjectPath, InterfaceMap>;

std::string error_text(const sdbus::Error& e) { return e.getName() + ": " + e.getMessage(); }

// Folds ASCII letters only, so "180F" becomes "180f". The mirror stores UUIDs in this form, and
// char_path compares them as plain strings, so UUIDs passed in by a caller have to be lower case
// to match.
std::string lower(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Gives nothing both for a missing key and for a value of another D-Bus type, so callers can treat
// either as "not reported". T has to be the exact wire type: RSSI arrives as int16_t, and asking
// for int would find nothing.
template <class T>
std::optional<T> prop(const PropertyMap& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  try {
    if (!it->second.containsValueOfType<T>()) return std::nullopt;
    return it->second.get<T>();
  } catch (const sdbus::Error&) {
    return std::nullopt;
  }
}

// Bytes become plain JSON numbers, so {0x01, 0xff} turns into [1, 255].
nlohmann::json bytes_json(const std::vector<std::uint8_t>& bytes) {
  nlohmann::json a = nlohmann::json::array();
  for (auto b : bytes) a.push_back(b);
  return a;
}

// Plain copies of what BlueZ reported, made on the loop thread.
struct DeviceInfo {
  std::string path;
  // Object path of the owning adapter; it is also the key under which event streams for this
  // device are looked up.
  std::string adapter;
  Properties props;
  bool connected = false;
  bool services_resolved = false;
};
struct ServiceInfo {
  // Object path of the owning device, which links a characteristic back to its device in two
  // steps: characteristic to service, service to device.
  std::string device;
  std::string uuid;
};
struct CharInfo {
  std::string service;
  std::string uuid;
  std::vector<std::string> flags;
};

// The check for '/' keeps siblings with a common prefix apart: ".../dev_1/service0" is under
// ".../dev_1", but ".../dev_12/service0" is not, and neither is the parent itself.
bool under(const std::string& path, const std::string& parent) {
  return path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 &&
         path[parent.size()] == '/';
}

// Everything below is used on the loop thread only, but for the streams,
// which are safe to push from there. Work posted to the loop holds a plain
// pointer: the objects that post it hold the Core, and the Core stops the
// loop (dropping queued work) before it goes.
class Core : public std::enable_shared_from_this<Core> {
 public:
  Core(std::unique_ptr<sdbus::IConnection> connection, BluezOptions options)
      : loop_(std::move(connection)), options_(options) {}

  // The loop stops first, so no handler can touch the maps while they are torn down. Closing the
  // streams then wakes readers that outlive the Core. Slots and proxies refer to the connection
  // inside loop_, so they go before it.
  ~Core() {
    loop_.stop();
    for (auto& [path, subs] : event_subs_) close_all(subs);
    for (auto& [path, subs] : note_subs_) close_all(subs);
    slots_.clear();
    proxies_.clear();
  }

  // Set in the constructor and not changed afterwards, so it can be read from any thread without a
  // lock.
  BluezOptions options() const { return options_; }
  DbusLoop& loop() { return loop_; }

  // Whether a device is connected, readable from any thread: the notification
  // reader asks after every notification, and a round trip through the loop
  // thread would hold up the next one for two thread hand-offs.
  bool connected_now(const std::string& path) const {
    std::lock_guard lock(connected_mutex_);
    return connected_.count(path) > 0;
  }

  // Matches first, then the object list, so nothing falls between them.
  BleResult<Unit> start() {
    // Runs on the caller's thread while the loop thread does not exist yet, which is why it may
    // fill the maps directly and make a blocking call. On failure the loop is never started.
    try {
      auto& c = loop_.connection();
      slots_.push_back(
          c.addMatch("type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
                     "member='PropertiesChanged'",
                     [this](sdbus::Message& m) { on_properties_changed(m); }));
      slots_.push_back(c.addMatch(
          "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager'",
          [this](sdbus::Message& m) { on_object_manager(m); }));
      slots_.push_back(
          c.addMatch("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                     "member='NameOwnerChanged',arg0='org.bluez'",
                     [this](sdbus::Message& m) { on_owner_changed(m); }));
      auto root = sdbus::createProxy(c, kBluez, "/");
      ObjectMap objects;
      root->callMethod("GetManagedObjects")
          .onInterface(kObjectManager)
          .withTimeout(options_.call_timeout)
          .storeResultsTo(objects);
      // Objects that were there before the start are stored without events. An object that is also
      // announced by a signal in the meantime just overwrites its entry, since the maps are keyed
      // by path.
      for (auto& [path, ifaces] : objects) add_object(path, ifaces, false);
    } catch (const sdbus::Error& e) {
      return err("org.bluez is not available: " + error_text(e));
    }
    // Has to be set before the loop thread starts, because that thread reads the callback without
    // a lock.
    loop_.on_broken([this] { forget_everything(); });
    loop_.start();
    return Unit{};
  }

  // Runs fn on the loop thread and awaits the value it hands back.
  template <class R>
  Task<BleResult<R>> on_loop(std::function<void(std::function<void(BleResult<R>)>)> fn) {
    // The queue is shared between this coroutine and done, so an answer that arrives after the
    // coroutine is gone still has a valid place to land.
    auto reply = std::make_shared<AsyncQueue<BleResult<R>>>();
    auto done = [reply](BleResult<R> r) { reply->push(std::move(r)); };
    loop_.post([fn = std::move(fn), done]() mutable {
      try {
        // fn may return before it has called done: call_unit keeps done in its reply callback, and
        // the loop goes on serving other work until the answer comes.
        fn(done);
      } catch (const sdbus::Error& e) {
        // sdbus::Error is itself a std::exception, so it has to be caught first or the D-Bus error
        // name would be missing from the text.
        done(err(error_text(e)));
      } catch (const std::exception& e) {
        done(err(std::string(e.what())));
      }
    });
    auto r = co_await reply->pop();
    if (!r) co_return err(std::string("BlueZ connection closed"));
    co_return std::move(*r);
  }

  // Creates the proxy on first use and keeps it until the Core is destroyed. Map nodes do not
  // move, so the returned reference stays valid when other proxies are added.
  sdbus::IProxy& proxy(const std::string& path) {
    auto it = proxies_.find(path);
    if (it == proxies_.end()) {
      it = proxies_.emplace(path, sdbus::createProxy(loop_.connection(), kBluez, path)).first;
    }
    return *it->second;
  }

  // A method call with a time-out whose outcome is only success or failure.
  void call_unit(const std::string& path, const char* iface, const char* method,
                 std::chrono::milliseconds timeout, std::function<void(BleResult<Unit>)> done,
                 std::function<void(sdbus::MethodCall&)> args = {},
                 std::set<std::string> accepted_errors = {}) {
    // args, when given, appends the parameters to the message in the order of the method's D-Bus
    // signature; without it the call goes out with no parameters.
    auto call = proxy(path).createMethodCall(iface, method);
    if (args) args(call);
    // Returns at once; the callback runs later on the loop thread, with an error if the time-out
    // passes first. sdbus counts the time-out in microseconds, so 10000 ms is passed as 10000000.
    proxy(path).callMethod(
        call,
        [done, accepted_errors](sdbus::MethodReply& /*reply*/, const sdbus::Error* e) {
          // An accepted error counts as success. StartNotify and StartDiscovery use this for
          // InProgress, so asking for something that is already under way does not fail.
          if (e && !accepted_errors.count(e->getName())) {
            done(err(error_text(*e)));
          } else {
            done(Unit{});
          }
        },
        std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
  }

  std::vector<std::string> adapter_paths() const {
    std::vector<std::string> out;
    for (auto& [path, powered] : adapters_) out.push_back(path);
    return out;
  }

  // The address is compared exactly, including letter case. The same address under another adapter
  // does not match, as each adapter has its own device objects.
  const DeviceInfo* device_by_address(const std::string& adapter, const std::string& address) {
    for (auto& [path, d] : devices_) {
      if (d.adapter == adapter && d.props.address == address) return &d;
    }
    return nullptr;
  }
  // The pointer is valid only until the device's entry is erased, so use it within one piece of
  // loop work and do not carry it across an await.
  DeviceInfo* device(const std::string& path) {
    auto it = devices_.find(path);
    return it == devices_.end() ? nullptr : &it->second;
  }

  // Joins characteristics to the device through their service. A characteristic whose service is
  // not in the mirror is left out. The paths come back in map order.
  std::vector<std::pair<std::string, Characteristic>> characteristics_of(
      const std::string& device_path) {
    std::vector<std::pair<std::string, Characteristic>> out;
    for (auto& [path, ch] : chars_) {
      auto s = services_.find(ch.service);
      if (s == services_.end() || s->second.device != device_path) continue;
      Characteristic c;
      c.uuid = ch.uuid;
      c.service_uuid = s->second.uuid;
      for (auto& f : ch.flags) {
        if (f == "read") c.flags.read = true;
        if (f == "write") c.flags.write = true;
        if (f == "write-without-response") c.flags.write_without_response = true;
        if (f == "notify") c.flags.notify = true;
        if (f == "indicate") c.flags.indicate = true;
      }
      out.emplace_back(path, c);
    }
    return out;
  }

  // If a device has two characteristics with the same UUID under services with the same UUID, the
  // one with the lowest object path is taken.
  std::optional<std::string> char_path(const std::string& device_path, const Characteristic& c) {
    for (auto& [path, ch] : characteristics_of(device_path)) {
      if (ch.uuid == c.uuid && ch.service_uuid == c.service_uuid) return path;
    }
    return std::nullopt;
  }

  void subscribe_events(const std::string& adapter, std::shared_ptr<EventStream> s) {
    // Only a weak reference is kept, so dropping the stream is enough to unsubscribe; emit removes
    // the expired entry later.
    event_subs_[adapter].push_back(s);
    // With no such adapter, no event would ever wake the reader, so the stream is handed out
    // already closed.
    if (!adapters_.count(adapter)) s->close();
  }
  void subscribe_notes(const std::string& device_path, std::shared_ptr<NotificationStream> s) {
    auto* d = device(device_path);
    // Runs on the same thread that handles disconnects, so the check and the insert cannot be
    // split by one. A stream for an offline device ends at once instead of waiting for a
    // disconnect that has already happened.
    if (!d || !d->connected) {
      s->close();
      return;
    }
    note_subs_[device_path].push_back(s);
  }
  void mark_notifying(const std::string& char_path) { notifying_.insert(char_path); }

 private:
  template <class Q>
  static void close_all(std::vector<std::weak_ptr<Q>>& subs) {
    for (auto& w : subs) {
      if (auto s = w.lock()) s->close();
    }
    subs.clear();
  }

  void emit(const std::string& adapter, CentralEvent e) {
    auto it = event_subs_.find(adapter);
    if (it == event_subs_.end()) return;
    auto& subs = it->second;
    // Expired entries are pruned here, so the list does not grow with streams that readers have
    // dropped.
    subs.erase(std::remove_if(subs.begin(), subs.end(),
                              [](const std::weak_ptr<EventStream>& w) { return w.expired(); }),
               subs.end());
    for (auto& w : subs) {
      if (auto s = w.lock()) s->push(e);
    }
  }

  // Ends the device's notification streams and forgets which of its characteristics were
  // subscribed. After a reconnect, both notifications() and subscribe() have to be called again.
  void device_gone_offline(const std::string& device_path) {
    auto it = note_subs_.find(device_path);
    if (it != note_subs_.end()) {
      close_all(it->second);
      note_subs_.erase(it);
    }
    for (auto n = notifying_.begin(); n != notifying_.end();) {
      // Erasing invalidates the current iterator, so the loop continues from the one erase
      // returns.
      n = under(*n, device_path) ? notifying_.erase(n) : std::next(n);
    }
  }

  // Merges a possibly partial property map into d: a key that is missing leaves the former value
  // in place. That lets the same function serve a full object listing and a PropertiesChanged
  // signal with, say, only RSSI in it.
  static void read_device(DeviceInfo& d, const PropertyMap& m) {
    if (auto v = prop<std::string>(m, "Address")) d.props.address = *v;
    if (auto v = prop<std::string>(m, "Name")) d.props.local_name = *v;
    if (auto v = prop<std::vector<std::string>>(m, "UUIDs")) {
      // The signal carries the whole list rather than additions, so the old one is replaced.
      d.props.services.clear();
      for (auto& u : *v) d.props.services.push_back(lower(u));
    }
    if (auto v = prop<std::int16_t>(m, "RSSI")) d.props.rssi = *v;
    if (auto v = prop<bool>(m, "Connected")) d.connected = *v;
    if (auto v = prop<bool>(m, "ServicesResolved")) d.services_resolved = *v;
    if (auto v = prop<sdbus::ObjectPath>(m, "Adapter")) d.adapter = *v;
    if (auto v = prop<std::map<std::uint16_t, sdbus::Variant>>(m, "ManufacturerData")) {
      nlohmann::json j = nlohmann::json::object();
      for (auto& [code, value] : *v) {
        if (value.containsValueOfType<std::vector<std::uint8_t>>()) {
          // JSON object keys are strings, so the numeric code is written in decimal: code 258 with
          // bytes {1, 2} becomes {"258": [1, 2]}.
          j[std::to_string(code)] = bytes_json(value.get<std::vector<std::uint8_t>>());
        }
      }
      d.props.manufacturer_data = j;
    }
    if (auto v = prop<std::map<std::string, sdbus::Variant>>(m, "ServiceData")) {
      nlohmann::json j = nlohmann::json::object();
      for (auto& [uuid, value] : *v) {
        if (value.containsValueOfType<std::vector<std::uint8_t>>()) {
          j[lower(uuid)] = bytes_json(value.get<std::vector<std::uint8_t>>());
        }
      }
      d.props.service_data = j;
    }
  }

  // Stores whatever known interfaces the object carries and ignores the rest. An existing entry
  // for the same path is replaced as a whole, not merged.
  void add_object(const std::string& path, const InterfaceMap& ifaces, bool announce) {
    if (auto a = ifaces.find(kAdapter1); a != ifaces.end()) {
      adapters_[path] = prop<bool>(a->second, "Powered").value_or(false);
    }
    if (auto s = ifaces.find(kService1); s != ifaces.end()) {
      ServiceInfo info;
      if (auto v = prop<std::string>(s->second, "UUID")) info.uuid = lower(*v);
      if (auto v = prop<sdbus::ObjectPath>(s->second, "Device")) info.device = *v;
      services_[path] = info;
    }
    if (auto c = ifaces.find(kCharacteristic1); c != ifaces.end()) {
      CharInfo info;
      if (auto v = prop<std::string>(c->second, "UUID")) info.uuid = lower(*v);
      if (auto v = prop<sdbus::ObjectPath>(c->second, "Service")) info.service = *v;
      if (auto v = prop<std::vector<std::string>>(c->second, "Flags")) info.flags = *v;
      chars_[path] = info;
    }
    if (auto d = ifaces.find(kDevice1); d != ifaces.end()) {
      DeviceInfo info;
      info.path = path;
      read_device(info, d->second);
      // Without an Adapter property the parent path is used: "/org/bluez/hci0/dev_AA" gives
      // "/org/bluez/hci0".
      if (info.adapter.empty()) info.adapter = path.substr(0, path.rfind('/'));
      devices_[path] = info;
      publish_connected(path, info.connected);
      // Stored before it is announced, so a listener that reacts by calling peripheral() with the
      // address finds the device.
      if (announce) {
        emit(info.adapter, {CentralEvent::Kind::DeviceDiscovered, info.props.address});
        emit(info.adapter, {CentralEvent::Kind::DeviceUpdated, info.props.address});
      }
    }
  }

  // Keeps the cross-thread set in step with devices_. Call it wherever a device's connected state
  // may have changed, or connected_now will answer from old data.
  void publish_connected(const std::string& path, bool connected) {
    std::lock_guard lock(connected_mutex_);
    if (connected) {
      connected_.insert(path);
    } else {
      connected_.erase(path);
    }
  }

  void on_object_manager(sdbus::Message& m) {
    if (m.getMemberName() == std::string("InterfacesAdded")) {
      sdbus::ObjectPath path;
      InterfaceMap ifaces;
      m >> path >> ifaces;
      add_object(path, ifaces, true);
    } else if (m.getMemberName() == std::string("InterfacesRemoved")) {
      sdbus::ObjectPath path;
      std::vector<std::string> ifaces;
      m >> path >> ifaces;
      for (auto& iface : ifaces) {
        if (iface == kDevice1) {
          auto it = devices_.find(path);
          if (it != devices_.end()) {
            // Copied because the erase below destroys the entry, while the event still needs the
            // adapter and address.
            DeviceInfo info = it->second;
            devices_.erase(it);
            // Cleared before the streams are closed, so a reader woken by the close already sees
            // the device as disconnected.
            publish_connected(path, false);
            device_gone_offline(path);
            // A device that vanishes while connected gets no separate Connected change here, so
            // the disconnect is reported from its removal. One that was already offline goes
            // quietly.
            if (info.connected) {
              emit(info.adapter, {CentralEvent::Kind::DeviceDisconnected, info.props.address});
            }
          }
        } else if (iface == kService1) {
          services_.erase(path);
        } else if (iface == kCharacteristic1) {
          chars_.erase(path);
          notifying_.erase(path);
        } else if (iface == kAdapter1) {
          adapters_.erase(path);
          auto it = event_subs_.find(path);
          // Nothing more can come from a removed adapter, so its listeners are ended rather than
          // left waiting.
          if (it != event_subs_.end()) close_all(it->second);
        }
      }
    }
  }

  void on_owner_changed(sdbus::Message& m) {
    std::string name, old_owner, new_owner;
    m >> name >> old_owner >> new_owner;
    // An empty new owner means the name was given up, that is, bluetoothd has left the bus. A new
    // owner appearing needs no clearing.
    if (name != kBluez || !new_owner.empty()) return;
    forget_everything();
  }

  // BlueZ or the bus went away: every stream ends.
  void forget_everything() {
    // close_all leaves empty lists behind, so streams subscribed later start from a clean list.
    // The mirror is emptied too, and later lookups then report missing devices instead of stale
    // ones.
    for (auto& [path, subs] : event_subs_) close_all(subs);
    for (auto& [path, subs] : note_subs_) close_all(subs);
    note_subs_.clear();
    adapters_.clear();
    devices_.clear();
    {
      std::lock_guard lock(connected_mutex_);
      connected_.clear();
    }
    services_.clear();
    chars_.clear();
    notifying_.clear();
  }

  void on_properties_changed(sdbus::Message& m) {
    const std::string path = m.getPath();
    std::string iface;
    PropertyMap changed;
    std::vector<std::string> invalidated;
    m >> iface >> changed >> invalidated;
    if (iface == kDevice1) {
      auto* d = device(path);
      // Changes for a device that is not in the mirror are dropped; there is no address or adapter
      // to report them under.
      if (!d) return;
      // Taken before read_device overwrites it; the comparison further down depends on the old
      // value.
      const bool was_connected = d->connected;
      read_device(*d, changed);
      const std::string adapter = d->adapter;
      const std::string address = d->props.address;
      const Properties props = d->props;
      const bool now_connected = d->connected;
      // Published before any event is emitted or stream closed, so whoever reacts to those gets
      // the new answer from connected_now.
      publish_connected(path, now_connected);
      if (changed.count("ManufacturerData")) {
        emit(adapter,
             {CentralEvent::Kind::ManufacturerDataAdvertisement, address, props.manufacturer_data});
      }
      if (changed.count("ServiceData")) {
        emit(adapter, {CentralEvent::Kind::ServiceDataAdvertisement, address, props.service_data});
      }
      if (changed.count("UUIDs")) {
        emit(adapter, {CentralEvent::Kind::ServicesAdvertisement, address, props.services});
      }
      // One update closes the group, after the specific events. A signal with RSSI and
      // ManufacturerData yields a ManufacturerDataAdvertisement and then a single DeviceUpdated;
      // one with only Connected yields no update.
      if (changed.count("RSSI") || changed.count("Name") || changed.count("UUIDs") ||
          changed.count("ManufacturerData") || changed.count("ServiceData")) {
        emit(adapter, {CentralEvent::Kind::DeviceUpdated, address});
      }
      // Only a real transition is reported, so a repeated Connected=true does not produce a second
      // DeviceConnected.
      if (changed.count("Connected") && now_connected != was_connected) {
        if (!now_connected) {
          // Reset so that discover_services waits for a fresh resolution after the next connect
          // instead of trusting the one from the old link.
          d->services_resolved = false;
          device_gone_offline(path);
        }
        emit(adapter, {now_connected ? CentralEvent::Kind::DeviceConnected
                                     : CentralEvent::Kind::DeviceDisconnected,
                       address});
      }
    } else if (iface == kCharacteristic1) {
      // The match covers every characteristic on the bus, so values of those not marked through
      // mark_notifying are dropped here.
      if (!notifying_.count(path)) return;
      auto value = prop<std::vector<std::uint8_t>>(changed, "Value");
      if (!value) return;
      auto ch = chars_.find(path);
      if (ch == chars_.end()) return;
      // Walks from characteristic to service to device, because streams are kept per device. If a
      // link is missing, the value cannot be attributed and is dropped.
      auto s = services_.find(ch->second.service);
      if (s == services_.end()) return;
      auto subs = note_subs_.find(s->second.device);
      if (subs == note_subs_.end()) return;
      Notification n{s->second.uuid, ch->second.uuid, *value};
      // Every stream of the device gets every subscribed characteristic's values; readers tell
      // them apart by the two UUIDs in the notification.
      for (auto& w : subs->second) {
        if (auto q = w.lock()) q->push(n);
      }
    } else if (iface == kAdapter1) {
      if (auto powered = prop<bool>(changed, "Powered")) {
        adapters_[path] = *powered;
        CentralEvent e{CentralEvent::Kind::StateUpdate, ""};
        e.state = *powered ? AdapterState::PoweredOn : AdapterState::PoweredOff;
        emit(path, e);
      }
    }
  }

  // Declared first and so destroyed last, after the members that depend on its connection.
  DbusLoop loop_;
  BluezOptions options_;
  std::vector<sdbus::Slot> slots_;
  std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_;
  std::map<std::string, bool> adapters_;
  std::map<std::string, DeviceInfo> devices_;
  std::map<std::string, ServiceInfo> services_;
  std::map<std::string, CharInfo> chars_;
  // Paths of characteristics whose Value changes are passed on. Entries leave when the device goes
  // offline, the characteristic is removed or BlueZ goes away.
  std::set<std::string> notifying_;
  // Keyed by adapter path. The weak references leave ownership with the readers.
  std::map<std::string, std::vector<std::weak_ptr<EventStream>>> event_subs_;
  std::map<std::string, std::vector<std::weak_ptr<NotificationStream>>> note_subs_;
  // The connected devices' paths, kept by the loop thread, read by any.
  mutable std::mutex connected_mutex_;
  std::set<std::string> connected_;
};

// Refers to the device by object path, so it does not keep the device's entry alive: if BlueZ
// removes the device, the object remains and its calls report failure.
class BluezPeripheral : public Peripheral {
 public:
  BluezPeripheral(std::shared_ptr<Core> core, std::string path, std::string address)
      : core_(std::move(core)), path_(std::move(path)), address_(std::move(address)) {}

  std::string id() const override { return address_; }

  Task<BleResult<std::optional<Properties>>> properties() override {
    Core* core = core_.get();
    auto path = path_;
    std::function<void(std::function<void(BleResult<std::optional<Properties>>)>)> fn =
        [core, path](auto done) {
          // The properties are copied out on the loop thread, so the caller gets a snapshot that
          // later signals do not change.
          auto* d = core->device(path);
          if (!d) return done(err(std::string("device not found: ") + path));
          done(std::optional<Properties>(d->props));
        };
    co_return co_await core->on_loop<std::optional<Properties>>(std::move(fn));
  }

  Task<BleResult<bool>> is_connected() override { co_return core_->connected_now(path_); }

  Task<BleResult<Unit>> connect() override {
    co_return co_await unit_call(kDevice1, "Connect", core_->options().connect_timeout);
  }

  Task<BleResult<Unit>> discover_services() override {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole wait, however many rounds it takes, and the steady clock keeps
    // it unaffected by changes to the system time.
    const auto deadline = Clock::now() + core_->options().services_timeout;
    Core* core = core_.get();
    auto path = path_;
    for (;;) {
      // The loop thread answers with 0 for a device that is unknown or not connected, 1 for
      // connected but not yet resolved, and 2 for resolved. A lost connection thus ends the wait
      // at once rather than at the deadline.
      std::function<void(std::function<void(BleResult<int>)>)> fn = [core, path](auto done) {
        auto* d = core->device(path);
        if (!d || !d->connected) return done(0);
        done(d->services_resolved ? 2 : 1);
      };
      VX_CO_TRY(int state, co_await core->on_loop<int>(std::move(fn)));
      if (state == 0) co_return err(std::string("device is not connected"));
      if (state == 2) break;
      if (Clock::now() >= deadline) {
        co_return err(std::string("services were not resolved in time"));
      }
      // Sleeps in the coroutine, not on the loop thread, so the signal that sets services_resolved
      // can be handled between two checks.
      co_await sleep_for(std::chrono::milliseconds(10));
    }
    std::function<void(std::function<void(BleResult<std::vector<Characteristic>>)>)> list =
        [core, path](auto done) {
          std::vector<Characteristic> out;
          for (auto& [p, c] : core->characteristics_of(path)) out.push_back(c);
          done(out);
        };
    VX_CO_TRY(std::vector<Characteristic> found,
              co_await core->on_loop<std::vector<Characteristic>>(std::move(list)));
    {
      std::lock_guard lock(mutex_);
      // Replaced only after a complete success; a failed discovery leaves the previous list as it
      // was.
      characteristics_ = std::move(found);
    }
    co_return Unit{};
  }

  // Returns a copy of the last discovered list, empty before the first successful
  // discover_services. It asks nothing of BlueZ.
  std::vector<Characteristic> characteristics() override {
    std::lock_guard lock(mutex_);
    return characteristics_;
  }

  Task<BleResult<Unit>> write(const Characteristic& c, std::vector<std::uint8_t> bytes) override {
    Core* core = core_.get();
    auto path = path_;
    Characteristic target = c;
    std::function<void(std::function<void(BleResult<Unit>)>)> fn = [core, path, target,
                                                                    bytes](auto done) {
      auto cp = core->char_path(path, target);
      if (!cp) return done(err(std::string("Characteristic not found")));
      // The type "request" asks for a write the device acknowledges, so success here means more
      // than the bytes having been sent. It is used whatever write flags the characteristic has.
      std::map<std::string, sdbus::Variant> options{
          {"type", sdbus::Variant(std::string("request"))}};
      core->call_unit(*cp, kCharacteristic1, "WriteValue", core->options().call_timeout, done,
                      [bytes, options](sdbus::MethodCall& call) { call << bytes << options; });
    };
    co_return co_await core->on_loop<Unit>(std::move(fn));
  }

  // Only turns notifications on; the values arrive through a stream from notifications(). A stream
  // obtained before this call does not miss the first values.
  Task<BleResult<Unit>> subscribe(const Characteristic& c) override {
    Core* core = core_.get();
    auto path = path_;
    Characteristic target = c;
    std::function<void(std::function<void(BleResult<Unit>)>)> fn = [core, path, target](auto done) {
      auto cp = core->char_path(path, target);
      if (!cp) return done(err(std::string("Characteristic not found")));
      // The Value match is in place already; mark it heard before values can come.
      core->mark_notifying(*cp);
      core->call_unit(*cp, kCharacteristic1, "StartNotify", core->options().call_timeout, done, {},
                      {"org.bluez.Error.InProgress"});
    };
    co_return co_await core->on_loop<Unit>(std::move(fn));
  }

  Task<BleResult<std::shared_ptr<NotificationStream>>> notifications() override {
    Core* core = core_.get();
    auto path = path_;
    std::function<void(std::function<void(BleResult<std::shared_ptr<NotificationStream>>)>)> fn =
        [core, path](auto done) {
          // Values are handed to the reader on this (the loop) thread.
          auto stream =
              std::make_shared<NotificationStream>(NotificationStream::Delivery::OnPusherThread);
          // May close the stream at once if the device is offline. The call still succeeds, and
          // the reader then finds a stream that has ended.
          core->subscribe_notes(path, stream);
          done(stream);
        };
    co_return co_await core->on_loop<std::shared_ptr<NotificationStream>>(std::move(fn));
  }

  Task<BleResult<Unit>> disconnect() override {
    co_return co_await unit_call(kDevice1, "Disconnect", core_->options().call_timeout);
  }

 private:
  Task<BleResult<Unit>> unit_call(const char* iface, const char* method,
                                  std::chrono::milliseconds timeout) {
    Core* core = core_.get();
    auto path = path_;
    // The work runs later on another thread, so it holds its own copies of the names instead of
    // the caller's pointers.
    std::string i = iface, m = method;
    std::function<void(std::function<void(BleResult<Unit>)>)> fn = [core, path, i, m,
                                                                    timeout](auto done) {
      core->call_unit(path, i.c_str(), m.c_str(), timeout, done);
    };
    co_return co_await core->on_loop<Unit>(std::move(fn));
  }

  std::shared_ptr<Core> core_;
  std::string path_;
  std::string address_;
  std::mutex mutex_;
  // Guarded by mutex_, since it is written and read on the callers' threads rather than on the
  // loop thread.
  std::vector<Characteristic> characteristics_;
};

class BluezAdapter : public Adapter {
 public:
  BluezAdapter(std::shared_ptr<Core> core, std::string path)
      : core_(std::move(core)), path_(std::move(path)) {}

  std::string id() const override { return path_; }

  Task<BleResult<Unit>> start_scan() override {
    Core* core = core_.get();
    auto path = path_;
    std::function<void(std::function<void(BleResult<Unit>)>)> fn = [core, path](auto done) {
      // The filter limits discovery to LE and asks for repeated advertisement data, without which
      // unchanged manufacturer or service data would not be reported again.
      std::map<std::string, sdbus::Variant> filter{{"Transport", sdbus::Variant(std::string("le"))},
                                                   {"DuplicateData", sdbus::Variant(true)}};
      // Discovery starts only from the reply to the filter call, so the filter is in force from
      // the beginning. If setting it fails, that error goes to the caller and no scan is started.
      auto start = [core, path, done](BleResult<Unit> filtered) {
        if (!filtered) return done(std::move(filtered));
        core->call_unit(path, kAdapter1, "StartDiscovery", core->options().call_timeout, done, {},
                        {"org.bluez.Error.InProgress"});
      };
      core->call_unit(path, kAdapter1, "SetDiscoveryFilter", core->options().call_timeout, start,
                      [filter](sdbus::MethodCall& call) { call << filter; });
    };
    co_return co_await core->on_loop<Unit>(std::move(fn));
  }

  Task<BleResult<Unit>> stop_scan() override {
    Core* core = core_.get();
    auto path = path_;
    std::function<void(std::function<void(BleResult<Unit>)>)> fn = [core, path](auto done) {
      core->call_unit(path, kAdapter1, "StopDiscovery", core->options().call_timeout, done);
    };
    co_return co_await core->on_loop<Unit>(std::move(fn));
  }

  Task<BleResult<std::shared_ptr<EventStream>>> events() override {
    Core* core = core_.get();
    auto path = path_;
    std::function<void(std::function<void(BleResult<std::shared_ptr<EventStream>>)>)> fn =
        [core, path](auto done) {
          auto stream = std::make_shared<EventStream>();
          // Registered on the loop thread, so no event can slip in halfway; events from before
          // this point are not replayed.
          core->subscribe_events(path, stream);
          done(stream);
        };
    co_return co_await core->on_loop<std::shared_ptr<EventStream>>(std::move(fn));
  }

  // Takes the device address, the same value Peripheral::id() returns, and works only for a device
  // already in the mirror. The address is turned into an object path once, and the peripheral uses
  // that path from then on.
  Task<BleResult<std::shared_ptr<Peripheral>>> peripheral(const std::string& id) override {
    Core* core = core_.get();
    auto path = path_;
    std::string address = id;
    std::function<void(std::function<void(BleResult<std::string>)>)> fn = [core, path,
                                                                           address](auto done) {
      auto* d = core->device_by_address(path, address);
      if (!d) return done(err("no device " + address));
      done(d->path);
    };
    VX_CO_TRY(std::string device_path, co_await core->on_loop<std::string>(std::move(fn)));
    co_return std::shared_ptr<Peripheral>(
        std::make_shared<BluezPeripheral>(core_, device_path, address));
  }

 private:
  std::shared_ptr<Core> core_;
  std::string path_;
};

class BluezCentral : public Central {
 public:
  explicit BluezCentral(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<BleResult<std::vector<std::shared_ptr<Adapter>>>> adapters() override {
    Core* core = core_.get();
    std::function<void(std::function<void(BleResult<std::vector<std::string>>)>)> fn =
        [core](auto done) { done(core->adapter_paths()); };
    VX_CO_TRY(std::vector<std::string> paths,
              co_await core->on_loop<std::vector<std::string>>(std::move(fn)));
    std::vector<std::shared_ptr<Adapter>> out;
    // Each call makes new Adapter objects, but they share the Core, which therefore lives on after
    // the Central is dropped for as long as an adapter or peripheral is held.
    for (auto& p : paths) out.push_back(std::make_shared<BluezAdapter>(core_, p));
    co_return out;
  }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

BleResult<std::shared_ptr<Central>> create_bluez_central(BluezOptions options) {
  std::unique_ptr<sdbus::IConnection> connection;
  try {
    connection = sdbus::createSystemBusConnection();
  } catch (const sdbus::Error& e) {
    return err("system bus not available: " + error_text(e));
  }
  auto core = std::make_shared<Core>(std::move(connection), options);
  // Blocks the calling thread until the object list has arrived or the call time-out has passed.
  // On failure the Core is released here, with its loop thread never started.
  auto started = core->start();
  if (!started) return err(started.error());
  return std::shared_ptr<Central>(std::make_shared<BluezCentral>(core));
}

}  // namespace vx::ble
