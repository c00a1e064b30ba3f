#pragma once
// The arms of the database-request dispatcher, one function per group of
// models. Each gives the reply of its (model, purpose) pair, or none when the
// pair has no arm.
#include <nlohmann/json.hpp>
#include <optional>

#include "commands/page_requests/json_request.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::frontend {

// PlatformId, EncryptionKeys, AppData.
Task<std::optional<nlohmann::json>> account_request_reply(JsonRequest& request);
// Pass, SharedPass.
Task<std::optional<nlohmann::json>> credential_request_reply(JsonRequest& request);
// Directory, Ble, Auth.
Task<std::optional<nlohmann::json>> directory_device_auth_request_reply(JsonRequest& request);

}  // namespace vx::frontend
