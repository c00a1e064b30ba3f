#pragma once
// The token step of every command that calls the back end for the user.
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"

namespace vx::login {

// A copy of USER_TOKEN; while it is "unknown", announces a logout to the
// pages and fails with InternalError "token not found error".
Task<Result<std::string, ApiError>> require_user_token(LoginEnv env);

}  // namespace vx::login
