#pragma once
// Small commands of the utility side: the personal-information hand-over to
// the utility pages, the assistant utility's update manifest, and the fixed
// answers about that utility (not connected, not installed, nothing to launch).
#include <nlohmann/json.hpp>
#include <string>

#include "base/errors/result.hpp"
#include "base/runtime/runtime.hpp"
#include "autofill/utility_env.hpp"

namespace vx::autofill {

inline constexpr const char* kUtilityManifestPath = "/utility/update_utility.json";

// Emits "db-event" {"data": <the text as a string>, "model": "PersonalInfo",
// "purpose": "personalinfoupdate", "result": "ok"}; answers null.
nlohmann::json sendpersonalinfotoutility(const UtilityEnv& env,
                                         const std::string& personalinfojson);

// GETs the manifest from the update host (an https origin). Only a 2xx reply
// whose body is one JSON value is a manifest; every failure is the error text.
Task<Result<nlohmann::json, std::string>> get_utility_update_info(std::string update_host);

nlohmann::json get_utility_connected();
nlohmann::json launch_utility_assist();
nlohmann::json check_utility_installed();

}  // namespace vx::autofill
