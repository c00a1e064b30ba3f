#pragma once
// userauth: log in with the pass the pages derived from the master PIN.
#include <string>

#include "api_db_processing/login_processing/login_channel.hpp"

namespace vx::login {

Task<Result<DecryptedUserAuthApi, ApiError>> userauth(std::string mobileno, std::string pass);

}  // namespace vx::login
