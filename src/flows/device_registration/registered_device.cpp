/*
 * Keeps one process-wide device record and a logout counter behind one mutex. The accessors copy
 * values in and out under the lock, so no caller holds a reference to the shared state.
 */
#include "flows/device_registration/registered_device.hpp"

#include <mutex>

namespace vx::bluetooth_processing {
namespace {

struct Cell {
  std::mutex mutex;
  std::optional<DeviceRecord> record;
  std::uint64_t epoch = 0;
};
Cell& cell() {
  // Built on the first call; C++ makes that initialization thread-safe.
  static Cell c;
  return c;
}

}  // namespace

std::optional<DeviceRecord> registered_device() {
  std::lock_guard lock(cell().mutex);
  return cell().record;
}

void set_registered_device(std::optional<DeviceRecord> record) {
  std::lock_guard lock(cell().mutex);
  cell().record = std::move(record);
}

std::uint64_t registration_epoch() {
  std::lock_guard lock(cell().mutex);
  return cell().epoch;
}

void forget_registered_device() {
  std::lock_guard lock(cell().mutex);
  cell().record.reset();
  ++cell().epoch;
}

}  // namespace vx::bluetooth_processing
