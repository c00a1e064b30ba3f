#pragma once
// checkphoneauth: ask the back end whether a phone-approval request has been
// decided; an approval with a token and a pass completes the login.
#include <string>

#include "flows/login/login_channel.hpp"
#include "flows/login/login_env.hpp"

namespace vx::login {

Task<Result<ReturnApiCheckPhoneAuthInterface, ApiError>> checkphoneauth(LoginEnv env,
                                                                        std::string mobileno,
                                                                        std::string requestid);

}  // namespace vx::login
