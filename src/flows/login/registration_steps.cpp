/*
 * Runs the local work around a registration request: the reset for a number beforehand, and the
 * storing of the answer's salt and new-user flag afterwards. The row to store is made in a
 * callback, so it builds on the row that update_account_row supplies.
 */
#include "flows/login/registration_steps.hpp"

#include "base/errors/co_try.hpp"
#include "flows/login/account_row_update.hpp"
#include "flows/login/initnewuser.hpp"
#include "flows/login/login_env.hpp"
#include "flows/login/login_support.hpp"

namespace vx::login {

Task<Result<bool, ApiError>> reset_before_registration(const LoginEnv& env,
                                                       const std::string& mobileno) {
  if (auto tag = env.set_report_tag_mobileno) tag(mobileno);
  // The log gets the error's display text, while the returned error joins the same step name to
  // the debug text.
  VX_CO_TRYV_MAP(co_await initnewuser(mobileno), [](const ApiError& e) {
    const char* step = "phonenextclick performnetworkoperation update_appdata_result error";
    log_record(step, LogLevel::Error, error_object(api_error_display(e)), kLoginFile);
    return ApiError::internal(std::string(step) + ": " + api_error_debug_pretty(e));
  });
  co_return true;
}

AppDataData registration_record(const AppData& row, const std::string& salt, bool newuser) {
  return account_record({.mobileno = row.mobileno,
                         .salt = salt,
                         .stage = AccountStage::OtpSent,
                         .newuser = newuser,
                         .show_welcome = newuser});
}

Task<Result<Unit, ApiError>> store_registration_answer(std::string mobileno, std::string salt,
                                                       bool newuser) {
  // Capturing salt by reference works because it is a by-value parameter, kept in this coroutine's
  // frame until the awaited update ends.
  auto build = [&salt, newuser](const AppData& row) {
    return registration_record(row, salt, newuser);
  };
  co_return co_await update_account_row("phonenextclick", mobileno, std::move(build));
}

}  // namespace vx::login
