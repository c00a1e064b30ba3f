#pragma once
// otpverify: confirm a one-time code with the back end and mark the number's
// account row as having passed the code check.
#include <string>

#include "flows/login/login_channel.hpp"

namespace vx::login {

Task<Result<DecryptedVerifyOtpApi, ApiError>> otpverify(std::string mobileno, std::string otp);

}  // namespace vx::login
