#pragma once
// initphoneauth: reset the local data for a number and open a phone-approval
// request with the back end, telling it the computer's public address.
#include <string>

#include "flows/login/login_channel.hpp"
#include "flows/login/login_env.hpp"

namespace vx::login {

Task<Result<ReturnApiInitPhoneAuthInterface, ApiError>> initphoneauth(LoginEnv env,
                                                                      std::string mobileno);

}  // namespace vx::login
