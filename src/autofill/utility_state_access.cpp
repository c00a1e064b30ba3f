/*
 * Swaps, copies or resets the one UtilityState in the shared state under its checked lock and
 * hands out its text. A poisoned lock ends the call before the state is touched. Setting and
 * reading let go of the lock before their later steps.
 */
#include "autofill/utility_state_access.hpp"

#include "logger/log_record.hpp"
#include "autofill/autofill_log.hpp"

namespace vx::autofill {

std::string state_lock_error_text(const std::string& lock_text) {
  return "state lock error: " + lock_text;
}

Result<nlohmann::json, std::string> set_utility_state(const UtilityEnv& env,
                                                      UtilityState newState) {
  // Made before the lock is taken because newState is moved from below.
  std::string text = serialize_utility_state(newState);
  {
    auto guard = env.state->mutex.lock_checked();
    if (!guard) {
      log_record("set_utility_state state lock error", LogLevel::Error, error_object(guard.error()),
                 kLogFile);
      return err(state_lock_error_text(guard.error()));
    }
    env.state->state = std::move(newState);
  }
  env.send_to_frontend("utility_state_updated", text);
  return nlohmann::json(nullptr);
}

Result<std::string, std::string> get_utility_state(const UtilityEnv& env) {
  UtilityState copy;
  {
    auto guard = env.state->mutex.lock_checked();
    if (!guard) {
      log_record("get_utility_state state lock error", LogLevel::Error, error_object(guard.error()),
                 kLogFile);
      return err(state_lock_error_text(guard.error()));
    }
    copy = env.state->state;
  }
  // Changes the local copy alone; with no auth_done callback the stored authdone goes out.
  if (env.auth_done) copy.authdone = env.auth_done();
  return serialize_utility_state(copy);
}

Result<std::string, std::string> reset_utility_state(SharedState& shared) {
  UtilityState fresh;
  std::string text = serialize_utility_state(fresh);
  auto guard = shared.mutex.lock_checked();
  // Passes on the bare lock text, without the prefix the other two functions add.
  if (!guard) return err(std::move(guard).error());
  shared.state = std::move(fresh);
  return text;
}

}  // namespace vx::autofill
