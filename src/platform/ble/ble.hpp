#pragma once
// The Bluetooth LE central as the fingerprint key link uses it: a manager
// that lists adapters; per adapter a scan, a stream of central events that
// every subscriber sees whole, and peripherals by address; per peripheral
// its advertised properties, connect, service discovery, the discovered
// characteristics with their flags, write with response, notifications that
// end at disconnection, and disconnect. Every operation completes with its
// value or an error text; none waits without a time-out.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/async_queue.hpp"
#include "base/errors/result.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::ble {

template <class T>
using BleResult = Result<T, std::string>;

struct CharacteristicFlags {
  bool read = false;
  bool write = false;
  bool write_without_response = false;
  bool notify = false;
  bool indicate = false;
  bool operator==(const CharacteristicFlags&) const = default;
};

struct Characteristic {
  std::string uuid;          // lower-case hyphenated text
  std::string service_uuid;  // the service it belongs to
  CharacteristicFlags flags;
  bool operator==(const Characteristic&) const = default;
};
// "6e400003-… (service 6e400001-…) [NOTIFY]", for log records.
std::string characteristic_text(const Characteristic& c);

// What a peripheral advertised.
struct Properties {
  std::string address;
  std::optional<std::string> local_name;
  std::vector<std::string> services;  // lower-case hyphenated
  std::optional<std::int16_t> rssi;
  nlohmann::json manufacturer_data = nlohmann::json::object();  // company code -> bytes
  nlohmann::json service_data = nlohmann::json::object();       // uuid -> bytes
  bool operator==(const Properties&) const = default;
};
nlohmann::json properties_to_json(const Properties& p);

enum class AdapterState { Unknown, PoweredOn, PoweredOff };

struct CentralEvent {
  enum class Kind {
    DeviceDiscovered,
    DeviceUpdated,
    DeviceConnected,
    DeviceDisconnected,
    ManufacturerDataAdvertisement,
    ServiceDataAdvertisement,
    ServicesAdvertisement,
    StateUpdate,
  };
  Kind kind = Kind::DeviceUpdated;
  std::string id;                 // the peripheral's address
  nlohmann::json data = nullptr;  // the map or list of the advertisement events
  AdapterState state = AdapterState::Unknown;
};

struct Notification {
  std::string service_uuid;
  std::string uuid;
  std::vector<std::uint8_t> value;
};

using EventStream = AsyncQueue<CentralEvent>;
using NotificationStream = AsyncQueue<Notification>;

class Peripheral {
 public:
  virtual ~Peripheral() = default;
  virtual std::string id() const = 0;
  // None while the device has reported nothing yet.
  virtual Task<BleResult<std::optional<Properties>>> properties() = 0;
  virtual Task<BleResult<bool>> is_connected() = 0;
  virtual Task<BleResult<Unit>> connect() = 0;
  // Completes when the device's services are known.
  virtual Task<BleResult<Unit>> discover_services() = 0;
  // What the last discovery found, in a stable order.
  virtual std::vector<Characteristic> characteristics() = 0;
  // A GATT write request, completed when the device acknowledged it.
  virtual Task<BleResult<Unit>> write(const Characteristic& c, std::vector<std::uint8_t> bytes) = 0;
  virtual Task<BleResult<Unit>> subscribe(const Characteristic& c) = 0;
  // Every value notification from now on; the stream closes when the
  // peripheral disconnects.
  virtual Task<BleResult<std::shared_ptr<NotificationStream>>> notifications() = 0;
  virtual Task<BleResult<Unit>> disconnect() = 0;
};

class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual std::string id() const = 0;
  // Reports every advertising device (no service filter).
  virtual Task<BleResult<Unit>> start_scan() = 0;
  virtual Task<BleResult<Unit>> stop_scan() = 0;
  // A new subscriber stream; it sees every event from now on.
  virtual Task<BleResult<std::shared_ptr<EventStream>>> events() = 0;
  virtual Task<BleResult<std::shared_ptr<Peripheral>>> peripheral(const std::string& id) = 0;
};

class Central {
 public:
  virtual ~Central() = default;
  virtual Task<BleResult<std::vector<std::shared_ptr<Adapter>>>> adapters() = 0;
};

}  // namespace vx::ble
