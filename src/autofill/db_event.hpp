#pragma once
// The "db-event" the utility side sends every page: the value as compact
// JSON text, keys in ascending order.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "autofill/utility_env.hpp"

namespace vx::autofill {

// With an instance id, an object member "data" that is itself an object gets
// "instance_id" set to it; the value is otherwise sent as it is.
void emit_db_event(const UtilityEnv& env, const nlohmann::json& value,
                   const std::optional<std::string>& instance_id = std::nullopt);

}  // namespace vx::autofill
