#pragma once
// The steps phonenextclick and initphoneauth share, with the same log and
// error texts (both name themselves "phonenextclick").
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "flows/login/login_storage.hpp"

namespace vx::login {

// Tags the error-report scope with the number and runs the new-user reset.
Task<Result<bool, ApiError>> reset_before_registration(const LoginEnv& env,
                                                       const std::string& mobileno);
// The account row after a registration answer.
AppDataData registration_record(const AppData& row, const std::string& salt, bool newuser);
// Rewrites the number's account row with the answer's salt and new-user flag.
Task<Result<Unit, ApiError>> store_registration_answer(std::string mobileno, std::string salt,
                                                       bool newuser);

}  // namespace vx::login
