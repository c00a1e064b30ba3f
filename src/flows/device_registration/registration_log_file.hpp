#pragma once
// The file text of the key registration's and finger records' log records.

namespace vx::bluetooth_processing {

inline constexpr const char* kRegistrationLogFile = "src/api_db_processing/bluetooth_processing";

}  // namespace vx::bluetooth_processing
