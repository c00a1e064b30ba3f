#pragma once
// The file text of the key registration's and finger records' log records.

namespace vx::bluetooth_processing {

inline constexpr const char* kRegistrationLogFile = "src/flows/device_registration";

}  // namespace vx::bluetooth_processing
