#pragma once
// checkphoneauth: ask the back end whether a phone-approval request has been
// decided; an approval with a token and a pass completes the login.
#include <string>

#include "flows/login/login_channel.hpp"

namespace vx::login {

Task<Result<ReturnApiCheckPhoneAuthInterface, ApiError>> checkphoneauth(std::string mobileno,
                                                                        std::string requestid);

}  // namespace vx::login
