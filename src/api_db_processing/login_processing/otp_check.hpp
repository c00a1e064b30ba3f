#pragma once
// otpverify: confirm a one-time code with the back end and mark the number's
// account row as having passed the code check.
#include <string>

#include "api_db_processing/login_processing/login_channel.hpp"

namespace vx::login {

Task<Result<DecryptedVerifyOtpApi, ApiError>> otpverify(std::string mobileno, std::string otp);

}  // namespace vx::login
