#pragma once
// userauth: log in with the pass the pages derived from the master PIN.
#include <string>

#include "flows/login/login_channel.hpp"

namespace vx::login {

Task<Result<DecryptedUserAuthApi, ApiError>> userauth(std::string mobileno, std::string pass);

}  // namespace vx::login
