/*
 * Gates back-end work on a session token: one copy is read, compared with kUnknown and returned,
 * so the checked and returned values agree.
 */
#include "flows/login/require_user_token.hpp"

#include "flows/login/general_events.hpp"
#include "flows/login/login_env.hpp"
#include "session/session_state.hpp"

namespace vx::login {

Task<Result<std::string, ApiError>> require_user_token(LoginEnv env) {
  std::string token = session::user_token();
  if (token == session::kUnknown) {
    send_event(env, kGeneralEvent, token_logout_payload());
    co_return err(ApiError::internal("token not found error"));
  }
  co_return token;
}

}  // namespace vx::login
