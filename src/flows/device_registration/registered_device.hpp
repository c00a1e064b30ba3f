#pragma once
// REGISTERED_DEVICE: the registered key's record (both texts its id), the
// cache that the connect flow compares a connecting key with. A logout
// forgets it and makes every registration still in flight stale, so its
// reply is not stored.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vx::bluetooth_processing {

using DeviceRecord = std::pair<std::string, std::string>;

std::optional<DeviceRecord> registered_device();
void set_registered_device(std::optional<DeviceRecord> record);

// Counts logouts; a registration stores its reply only while it is unchanged.
std::uint64_t registration_epoch();
// Empties REGISTERED_DEVICE and ends the epoch (logout).
void forget_registered_device();

}  // namespace vx::bluetooth_processing
