#pragma once
// AUTH_DONE: whether and when the master-key check and the fingerprint check
// last passed in this run. Every change is announced to the pages with the
// "authdone" event while the write lock is still held, so the events arrive
// in the order of the changes and no reader sees a change before its event.
#include <functional>
#include <nlohmann/json.hpp>

#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "records/structs/app_state.hpp"

namespace vx::login {

// A copy of the current record (created with all fields unset on first use).
AuthDoneStruct auth_done_snapshot();

// The write sequence: change the record under the write lock, announce it,
// release. Returns the record stored.
AuthDoneStruct write_auth_done(const LoginEnv& env,
                               const std::function<void(AuthDoneStruct&)>& change);

// The master-key check passed now: mkey true, mkeytime now; ble kept.
AuthDoneStruct mark_master_key_done(const LoginEnv& env);
// The fingerprint check passed now: ble true, bletime now; mkey kept.
AuthDoneStruct mark_fingerprint_done(const LoginEnv& env);
// Back to the first value, announced (a logout ends the authentication).
AuthDoneStruct reset_auth_done(const LoginEnv& env);

// Command bodies.
Task<AuthDoneStruct> updateauthdone(LoginEnv env, AuthDoneStruct authdone);
Task<AuthDoneStruct> getauthdone();
// Answers {"message": "Auth state reset", "result": "ok"} at once; the
// fingerprint key's pending command is reset by a task of its own.
Task<nlohmann::json> resetauthprocess(LoginEnv env);

// Tests only: back to the first value without an event.
void reset_auth_done_for_tests();

}  // namespace vx::login
