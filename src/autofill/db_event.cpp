/*
 * Works on a copy of the event, so the caller's JSON stays as it was, puts the id into an
 * object-valued data member and sends the text to the pages.
 */
#include "autofill/db_event.hpp"

#include "base/errors/json_text.hpp"

namespace vx::autofill {

void emit_db_event(const UtilityEnv& env, const nlohmann::json& value,
                   const std::optional<std::string>& instance_id) {
  nlohmann::json copy = value;
  if (instance_id && copy.is_object()) {
    auto it = copy.find("data");
    if (it != copy.end() && it->is_object()) (*it)["instance_id"] = *instance_id;
  }
  env.send_to_frontend("db-event", compact_json(copy));
}

}  // namespace vx::autofill
