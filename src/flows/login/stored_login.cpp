/*
 * Resumes a login from the first stored account row: the row's number tags the error reports, and
 * a non-empty token leads to complete_login before the row goes back to the caller.
 */
#include "flows/login/stored_login.hpp"

#include "base/errors/co_try.hpp"
#include "flows/login/complete_login.hpp"
#include "flows/login/login_env.hpp"
#include "flows/login/login_storage.hpp"
#include "flows/login/login_support.hpp"

namespace vx::login {
namespace {

// An empty stored text is what the new-user reset leaves: no login.
std::optional<std::string> present(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace

Task<Result<std::optional<AppData>, ApiError>> checkauthappdata(LoginEnv env) {
  log_record("checkauthappdata called", LogLevel::Info, std::nullopt, kFrontCommandsFile);
  VX_CO_TRY_MAP(std::optional<AppData> first, co_await db_crud::read_app_data_first(),
                [](const AppError& e) {
                  log_record("checkauthappdata read_app_data_first Error", LogLevel::Error,
                             error_object(e.display()), kFrontCommandsFile);
                  return ApiError::internal("appdata not found error");
                });
  if (!first.has_value()) co_return std::optional<AppData>{};
  // This refers into first, so first may be moved out only after the last use of row.
  const AppData& row = *first;

  if (auto tag = env.set_report_tag_mobileno) tag(row.mobileno);

  auto token = present(row.token);
  if (!token) {
    log_record("Token is not present", LogLevel::Info, std::nullopt, kFrontCommandsFile);
    co_return std::move(first);
  }

  LoginCompletion login;
  login.mode = LoginMode::Resume;
  // Since row is const this is a copy, and first stays whole for the return below.
  login.stored_row = row;
  login.token = *token;
  // An empty pass becomes none and does not stop the resume; only the token decides that.
  login.pass = present(row.pass);
  // Resume mode writes nothing and cannot fail.
  (void)co_await complete_login(env, std::move(login));
  co_return std::move(first);
}

}  // namespace vx::login
