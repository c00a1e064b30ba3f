/*
 * Holds the process-wide record of which login proofs are done and tells the pages of its changes.
 * The mark, reset and update functions go through write_auth_done, which changes the record, sends
 * it as a general event and returns a copy. Readers take a snapshot under a shared lock.
 */
#include "flows/login/auth_done_state.hpp"

#include <mutex>
#include <shared_mutex>

#include "flows/login/general_events.hpp"
#include "flows/login/login_env.hpp"
#include "flows/login/login_support.hpp"
#include "records/json_forms/date_time.hpp"
#include "session/session_state.hpp"

namespace vx::login {
namespace {

struct AuthDoneCell {
  std::shared_mutex mutex;
  AuthDoneStruct value{};
};

AuthDoneCell& auth_done() {
  static AuthDoneCell cell;
  return cell;
}

}  // namespace

AuthDoneStruct auth_done_snapshot() {
  auto& cell = auth_done();
  std::shared_lock lock(cell.mutex);
  return cell.value;
}

// The event is sent with the lock still held, so events leave in the order of the changes. The
// mutex is not recursive: neither change nor the event's receiver may call back into these
// functions on the same thread.
AuthDoneStruct write_auth_done(const LoginEnv& env,
                               const std::function<void(AuthDoneStruct&)>& change) {
  auto& cell = auth_done();
  std::unique_lock lock(cell.mutex);
  change(cell.value);
  send_event(env, kGeneralEvent, authdone_payload(auth_done_struct_to_value(cell.value)));
  return cell.value;
}

AuthDoneStruct mark_master_key_done(const LoginEnv& env) {
  return write_auth_done(env, [](AuthDoneStruct& record) {
    record.mkey = true;
    record.mkeytime = utc_now();
  });
}

AuthDoneStruct mark_fingerprint_done(const LoginEnv& env) {
  return write_auth_done(env, [](AuthDoneStruct& record) {
    record.ble = true;
    record.bletime = utc_now();
  });
}

AuthDoneStruct reset_auth_done(const LoginEnv& env) {
  // Assigning a fresh struct also clears the times, not just the two flags.
  return write_auth_done(env, [](AuthDoneStruct& record) { record = AuthDoneStruct{}; });
}

Task<AuthDoneStruct> updateauthdone(LoginEnv env, AuthDoneStruct authdone) {
  const AuthDoneStruct replacement = authdone;
  // Capturing by reference works because write_auth_done runs the change before it returns.
  co_return write_auth_done(env, [&replacement](AuthDoneStruct& record) { record = replacement; });
}

Task<AuthDoneStruct> getauthdone() { co_return auth_done_snapshot(); }

Task<nlohmann::json> resetauthprocess(LoginEnv env) {
  log_record("front_commands resetauthprocess called", LogLevel::Info, std::nullopt,
             kFrontCommandsFile);
  // Starts the hook only; the auth record is not touched, and the answer does not depend on the
  // hook's outcome.
  spawn_hook(env.reset_command_purpose, "reset_command_purpose");
  co_return nlohmann::json{{"message", "Auth state reset"}, {"result", "ok"}};
}

// Unlike reset_auth_done, sends no event and so needs no LoginEnv.
void reset_auth_done_for_tests() {
  auto& cell = auth_done();
  std::unique_lock lock(cell.mutex);
  cell.value = AuthDoneStruct{};
}

}  // namespace vx::login
