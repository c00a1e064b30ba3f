/*
 * Finishes a login in one of two modes. Rewrite first replaces the account row and touches the
 * session only after that write has succeeded; Resume sets the session from the values it was
 * given and leaves the row alone. Both then share one tail that sends the event, marks the
 * master-key check and starts the hook, except that a Resume login without a pass returns before
 * it.
 */
#include "flows/login/complete_login.hpp"

#include "base/errors/co_try.hpp"
#include "flows/login/account_row_update.hpp"
#include "flows/login/auth_done_state.hpp"
#include "flows/login/general_events.hpp"
#include "flows/login/login_env.hpp"
#include "flows/login/login_storage.hpp"
#include "flows/login/login_support.hpp"
#include "session/session_state.hpp"

namespace vx::login {
namespace {

// Number, salt and both flags carry over from the stored row, while token and pass come from the
// login. A missing salt or pass becomes empty text.
AppDataData rewrite_record(const LoginCompletion& login) {
  const AppData& row = login.stored_row;
  return account_record({.mobileno = row.mobileno,
                         .salt = row.salt.value_or(""),
                         .stage = AccountStage::OtpVerified,
                         .newuser = row.isnewuser,
                         .show_welcome = row.isshowwelcome,
                         .token = login.token,
                         .pass = login.pass.value_or("")});
}

}  // namespace

Task<Result<Unit, ApiError>> complete_login(LoginEnv env, LoginCompletion login) {
  // This refers into the coroutine's own parameter, so it stays valid across the awaits as long as
  // login is not moved from.
  const std::string& mobileno = login.stored_row.mobileno;
  std::string pass = login.pass.value_or("");

  if (login.mode == LoginMode::Rewrite) {
    // The login values change only once the row holds the new login, so a
    // failed write never leaves a half-applied login behind.
    const std::string step = login.log_prefix + " performnetworkoperation update_appdata_result";
    VX_CO_TRYV_MAP(co_await db_crud::update_app_data_by_mobile_no(rewrite_record(login)),
                   [&step](const AppError& e) {
                     log_record(step + " error", LogLevel::Error, error_object(e.display()),
                                kLoginFile);
                     return ApiError::internal(step + " error: " + e.debug_pretty());
                   });
    log_record(step, LogLevel::Info, ok_object(), kLoginFile);
    session::set_user_token(login.token);
    session::set_user_pass(pass);
  } else {
    session::set_user_token(login.token);
    session::set_user_mobileno(mobileno);
    session::set_user_pass(pass);
    // With no stored pass, the session has its token and number and an empty pass, but the pages
    // get no logindone event and the master-key check stays unmarked.
    if (!login.pass) co_return Unit{};
  }

  send_event(env, kGeneralEvent, logindone_payload(mobileno, pass));
  mark_master_key_done(env);
  spawn_hook(env.run_browser_extension_detection, "run_browser_extension_detection");
  co_return Unit{};
}

}  // namespace vx::login
