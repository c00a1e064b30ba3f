#pragma once
// userauth: log in with the pass the pages derived from the master PIN.
#include <string>

#include "flows/login/login_channel.hpp"
#include "flows/login/login_env.hpp"

namespace vx::login {

Task<Result<DecryptedUserAuthApi, ApiError>> userauth(LoginEnv env, std::string mobileno,
                                                      std::string pass);

}  // namespace vx::login
