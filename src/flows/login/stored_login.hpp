#pragma once
// checkauthappdata: pick up the login stored by the last run of the program,
// without asking the back end.
#include <optional>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "records/structs/db_rows.hpp"

namespace vx::login {

// The stored account row (the page answer), or none when there is no row.
Task<Result<std::optional<AppData>, ApiError>> checkauthappdata(LoginEnv env);

}  // namespace vx::login
