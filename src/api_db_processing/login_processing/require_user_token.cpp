/*
 * Yields the session's user token; when the session holds kUnknown instead, it sends a general
 * event with the token-logout payload and fails with an internal error.
 */
#include "api_db_processing/login_processing/require_user_token.hpp"

#include "api_db_processing/login_processing/general_events.hpp"
#include "api_db_processing/login_processing/login_hooks.hpp"
#include "frontend_requests/session_state.hpp"

namespace vx::login {

Task<Result<std::string, ApiError>> require_user_token() {
  std::string token = session::user_token();
  if (token == session::kUnknown) {
    send_event(kGeneralEvent, token_logout_payload());
    co_return err(ApiError::internal("token not found error"));
  }
  co_return token;
}

}  // namespace vx::login
