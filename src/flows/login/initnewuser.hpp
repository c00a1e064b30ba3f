#pragma once
// The local side of a registration: the user's data is removed from the
// main database, the file compacted, a fresh account row made for the number
// and the number kept as the current user's.
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::login {

// The tables emptied, in this order.
inline constexpr const char* kNewUserTables[] = {
    "AppData",   "EncryptedPass", "Pass",        "PassUsage",   "SharedPass", "EncryptedSharedPass",
    "Directory", "Ble",           "AppSettings", "AuthSettings"};

// true when the reset is complete.
Task<Result<bool, ApiError>> initnewuser(std::string mobileno);

}  // namespace vx::login
