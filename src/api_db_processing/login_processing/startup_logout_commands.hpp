#pragma once
// The commands that open and close the user's use of the main window.
#include "utils/errors/app_error.hpp"
#include "utils/runtime/runtime.hpp"

namespace vx::login {

// Makes sure the settings row exists and shows or hides the window "main"
// by its main_window_hidden. Answers null (Unit) or an InternalError.
Task<Result<Unit, ApiError>> startinitprocess();

// Starts the logout and answers at once. The pages asked for it, so the
// logout does not announce itself back to them.
Task<Unit> logout_frontend();

}  // namespace vx::login
