/*
 * Connects a client of the BLE interfaces to a test without a radio. The central hands out one
 * adapter, which finds devices by address and copies each event to the streams taken from it. A
 * written frame goes to the device's handler, which can answer with a notification, and that
 * reaches the client only after a subscribe and through a stream taken while connected. Connection
 * changes on a device come out as events of its adapter. Device and adapter each guard their state
 * with their own mutex, and a device lets go of its own before it calls the adapter or the test's
 * handler.
 */
#pragma once
// An in-memory BLE central that tests script: one adapter (or none), devices
// the test adds, events the test sends, and per device a key stand-in that
// answers written frames with scripted notifications. Only tests link it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ble/ble.hpp"

namespace vx::test_support {

class MemoryAdapter;

class MemoryPeripheral : public ble::Peripheral,
                         public std::enable_shared_from_this<MemoryPeripheral> {
 public:
  // The adapter is held as a plain pointer because it owns its devices; it must outlive each
  // device whose connection state still changes.
  MemoryPeripheral(MemoryAdapter* adapter, ble::Properties props)
      : adapter_(adapter), props_(std::move(props)) {}

  // Test controls (any thread).
  std::function<void(const std::string& frame)> on_write;  // answers a written frame
  // A set text makes the matching call fail with it. A failed connect is not counted, while a
  // failed write still records its frame but gets no answer.
  std::optional<std::string> connect_error, discover_error, write_error, properties_error;
  // Makes properties() succeed with an empty value, unlike properties_error, which fails the call
  // and wins when both are set.
  bool no_properties = false;
  // Copied by discover_services(), so a change made here shows in characteristics() only after the
  // next discovery.
  std::vector<ble::Characteristic> gatt = {{"6e400002-b5a3-f393-e0a9-e50e24dcca9e",
                                            "6e400001-b5a3-f393-e0a9-e50e24dcca9e",
                                            {.write = true}},
                                           {"6e400003-b5a3-f393-e0a9-e50e24dcca9e",
                                            "6e400001-b5a3-f393-e0a9-e50e24dcca9e",
                                            {.notify = true}}};

  std::vector<std::string> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // Counts connect() calls that got past connect_error, even on a device already connected; a
  // test's own set_connected(true) does not count.
  int connects() {
    std::lock_guard lock(mutex_);
    return connects_;
  }
  int disconnects() {
    std::lock_guard lock(mutex_);
    return disconnects_;
  }
  bool connected() {
    std::lock_guard lock(mutex_);
    return connected_;
  }
  bool subscribed() {
    std::lock_guard lock(mutex_);
    return subscribed_;
  }
  void set_name(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    props_.local_name = std::move(name);
  }
  // A notification of the key's notify characteristic (or another one).
  void notify(const std::string& text,
              const std::string& uuid = "6e400003-b5a3-f393-e0a9-e50e24dcca9e") {
    notify_bytes(std::vector<std::uint8_t>(text.begin(), text.end()), uuid);
  }
  void notify_bytes(std::vector<std::uint8_t> bytes,
                    const std::string& uuid = "6e400003-b5a3-f393-e0a9-e50e24dcca9e") {
    std::vector<std::shared_ptr<ble::NotificationStream>> streams;
    {
      std::lock_guard lock(mutex_);
      // Without a subscription the notification is dropped, not kept for later.
      if (!subscribed_) return;
      streams = streams_;
    }
    for (auto& s : streams) s->push({"6e400001-b5a3-f393-e0a9-e50e24dcca9e", uuid, bytes});
  }
  // Someone else connects or the device drops.
  void set_connected(bool on);

  std::string id() const override { return props_.address; }
  Task<ble::BleResult<std::optional<ble::Properties>>> properties() override {
    std::lock_guard lock(mutex_);
    if (properties_error) co_return err(*properties_error);
    if (no_properties) co_return std::optional<ble::Properties>();
    co_return std::optional<ble::Properties>(props_);
  }
  Task<ble::BleResult<bool>> is_connected() override { co_return connected(); }
  Task<ble::BleResult<Unit>> connect() override {
    if (connect_error) co_return err(*connect_error);
    {
      std::lock_guard lock(mutex_);
      ++connects_;
    }
    // set_connected() takes the same non-recursive mutex, so the count's lock has to end first.
    set_connected(true);
    co_return Unit{};
  }
  Task<ble::BleResult<Unit>> discover_services() override {
    if (discover_error) co_return err(*discover_error);
    std::lock_guard lock(mutex_);
    discovered_ = gatt;
    co_return Unit{};
  }
  std::vector<ble::Characteristic> characteristics() override {
    std::lock_guard lock(mutex_);
    return discovered_;
  }
  Task<ble::BleResult<Unit>> write(const ble::Characteristic&,
                                   std::vector<std::uint8_t> bytes) override {
    std::string frame(bytes.begin(), bytes.end());
    std::function<void(const std::string&)> answer;
    {
      std::lock_guard lock(mutex_);
      frames_.push_back(frame);
      // Copied so that it runs without the lock: a handler that calls notify() would otherwise
      // deadlock. It also runs before the write completes, so its answer is already in the streams
      // when the writer resumes.
      answer = on_write;
    }
    if (write_error) co_return err(*write_error);
    if (answer) answer(frame);
    co_return Unit{};
  }
  Task<ble::BleResult<Unit>> subscribe(const ble::Characteristic&) override {
    std::lock_guard lock(mutex_);
    // One flag serves the whole device, whichever characteristic is passed; a disconnection clears
    // it.
    subscribed_ = true;
    co_return Unit{};
  }
  Task<ble::BleResult<std::shared_ptr<ble::NotificationStream>>> notifications() override {
    auto s = std::make_shared<ble::NotificationStream>();
    std::lock_guard lock(mutex_);
    // Checked under the lock that set_connected() uses for its swap, so no stream can slip in
    // after a drop and stay open with nobody to close it.
    if (!connected_) {
      s->close();
    } else {
      streams_.push_back(s);
    }
    co_return s;
  }
  Task<ble::BleResult<Unit>> disconnect() override {
    {
      std::lock_guard lock(mutex_);
      ++disconnects_;
    }
    set_connected(false);
    co_return Unit{};
  }

 private:
  MemoryAdapter* adapter_;
  std::mutex mutex_;
  ble::Properties props_;
  bool connected_ = false;
  bool subscribed_ = false;
  int connects_ = 0;
  int disconnects_ = 0;
  std::vector<std::string> frames_;
  std::vector<ble::Characteristic> discovered_;
  // Holds streams only while connected.
  std::vector<std::shared_ptr<ble::NotificationStream>> streams_;
};

class MemoryAdapter : public ble::Adapter {
 public:
  std::optional<std::string> start_scan_error;

  // Adding an address again replaces the entry, though earlier pointers keep the old device alive.
  // No event is sent; the test calls advertise() for that.
  std::shared_ptr<MemoryPeripheral> add_device(const std::string& address,
                                               std::optional<std::string> name,
                                               bool with_service = true) {
    ble::Properties p;
    p.address = address;
    p.local_name = std::move(name);
    if (with_service) p.services = {"6e400001-b5a3-f393-e0a9-e50e24dcca9e"};
    p.rssi = -55;
    auto d = std::make_shared<MemoryPeripheral>(this, p);
    std::lock_guard lock(mutex_);
    devices_[address] = d;
    return d;
  }
  // Reaches only streams that exist now; a later subscriber does not get earlier events.
  void emit(ble::CentralEvent e) {
    std::vector<std::shared_ptr<ble::EventStream>> subs;
    {
      std::lock_guard lock(mutex_);
      subs = subs_;
    }
    for (auto& s : subs) s->push(e);
  }
  // A device advertises: the scan reports it.
  void advertise(const std::string& address) {
    emit({ble::CentralEvent::Kind::DeviceUpdated, address});
  }
  void end_events() {
    std::lock_guard lock(mutex_);
    for (auto& s : subs_) s->close();
  }
  int scan_starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }
  int scan_stops() {
    std::lock_guard lock(mutex_);
    return stops_;
  }
  bool scanning() {
    std::lock_guard lock(mutex_);
    return scanning_;
  }
  // Counts every stream handed out so far, since closed ones stay in the list.
  int subscribers() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(subs_.size());
  }

  std::string id() const override { return "memory0"; }
  Task<ble::BleResult<Unit>> start_scan() override {
    std::lock_guard lock(mutex_);
    // A refused start leaves both the count and the scanning state as they were.
    if (start_scan_error) co_return err(*start_scan_error);
    ++starts_;
    scanning_ = true;
    co_return Unit{};
  }
  Task<ble::BleResult<Unit>> stop_scan() override {
    std::lock_guard lock(mutex_);
    ++stops_;
    scanning_ = false;
    co_return Unit{};
  }
  Task<ble::BleResult<std::shared_ptr<ble::EventStream>>> events() override {
    auto s = std::make_shared<ble::EventStream>();
    std::lock_guard lock(mutex_);
    subs_.push_back(s);
    co_return s;
  }
  Task<ble::BleResult<std::shared_ptr<ble::Peripheral>>> peripheral(
      const std::string& id) override {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(id);
    if (it == devices_.end()) co_return err("no device " + id);
    co_return std::shared_ptr<ble::Peripheral>(it->second);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MemoryPeripheral>> devices_;
  std::vector<std::shared_ptr<ble::EventStream>> subs_;
  int starts_ = 0;
  int stops_ = 0;
  bool scanning_ = false;
};

inline void MemoryPeripheral::set_connected(bool on) {
  std::vector<std::shared_ptr<ble::NotificationStream>> closing;
  {
    std::lock_guard lock(mutex_);
    // Only a real change is reported: a second disconnect() raises disconnects() to 2 but sends no
    // second event.
    if (connected_ == on) return;
    connected_ = on;
    if (!on) {
      closing.swap(streams_);
      subscribed_ = false;
    }
  }
  // Notification streams close before the disconnection event goes out, so whoever hears the event
  // finds them already ended.
  for (auto& s : closing) s->close();
  adapter_->emit(
      {on ? ble::CentralEvent::Kind::DeviceConnected : ble::CentralEvent::Kind::DeviceDisconnected,
       props_.address});
}

class MemoryCentral : public ble::Central {
 public:
  std::shared_ptr<MemoryAdapter> adapter = std::make_shared<MemoryAdapter>();
  // Gives a successful but empty adapter list, not an error.
  bool no_adapters = false;
  Task<ble::BleResult<std::vector<std::shared_ptr<ble::Adapter>>>> adapters() override {
    std::vector<std::shared_ptr<ble::Adapter>> out;
    if (!no_adapters) out.push_back(adapter);
    co_return out;
  }
};

}  // namespace vx::test_support
