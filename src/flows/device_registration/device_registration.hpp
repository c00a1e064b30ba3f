#pragma once
// The back end's record of the user's fingerprint key and of its fingers:
// registration of a new key, the page command getbledevice, and the three
// fingerprint-record commands. Each answers the back end's reply record or an
// ApiError whose text the pages see.
#include <functional>
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/backend.hpp"

namespace vx::bluetooth_processing {

// What these flows need of the layers above them, handed in by their caller;
// the composition root binds the program's.
struct RegistrationEnv {
  // Emits a page event with its JSON text.
  std::function<void(const std::string& event, const std::string& payload)> send_to_frontend;
  // Starts the logout that also tells the pages (no login token found).
  std::function<void()> logout_no_token;
};

// Registers the key; on success the Ble row and REGISTERED_DEVICE hold the
// reply's bledeviceid. A logout while the call is in flight drops the reply.
Task<Result<DecryptedGetBleDeviceApi, ApiError>> regbledevice(std::string mobileno,
                                                              std::string deviceid,
                                                              std::string devicename);

Task<Result<DecryptedGetBleDeviceApi, ApiError>> getbledevice(RegistrationEnv env,
                                                              std::string mobileno);

Task<Result<DecryptedGetFingerprintApi, ApiError>> getuserfingerprint(RegistrationEnv env,
                                                                      std::string mobileno,
                                                                      std::string deviceid);
Task<Result<DecryptedGetFingerprintApi, ApiError>> adduserfingerprint(
    RegistrationEnv env, std::string mobileno, std::string deviceid,
    std::string fingerprintslotname, std::string fingerprintid);
Task<Result<DecryptedGetFingerprintApi, ApiError>> deleteuserfingerprint(
    RegistrationEnv env, std::string mobileno, std::string deviceid, std::string fingerprintslotid);

}  // namespace vx::bluetooth_processing
