#pragma once
// phonenextclick: reset the local data for a number and ask the back end
// whether it is a new user and which salt its pass is derived with.
#include <string>

#include "flows/login/login_channel.hpp"
#include "flows/login/login_env.hpp"

namespace vx::login {

Task<Result<DecryptedPhoneApi, ApiError>> phonenextclick(LoginEnv env, std::string mobileno);

}  // namespace vx::login
