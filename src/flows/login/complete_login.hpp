#pragma once
// The end of every successful login: store the login values, rewrite the
// account row when asked, announce the login, mark the master-key check and
// start the browser-extension detection.
#include <optional>
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "records/structs/db_rows.hpp"

namespace vx::login {

enum class LoginMode {
  // A fresh login (phone approval, PIN): the row is rewritten with the token.
  Rewrite,
  // A stored login picked up at start: nothing is written to the row.
  Resume,
};

struct LoginCompletion {
  LoginMode mode = LoginMode::Rewrite;
  AppData stored_row;
  std::string token;
  // Always set in rewrite mode; the stored pass (maybe none) in resume mode.
  std::optional<std::string> pass;
  // Rewrite mode: "checkphoneauth" or "otpverify", the first word of the
  // row rewrite's log and error texts.
  std::string log_prefix;
};

// Fails only when the row rewrite fails.
Task<Result<Unit, ApiError>> complete_login(LoginEnv env, LoginCompletion login);

}  // namespace vx::login
