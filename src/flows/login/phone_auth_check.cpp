/*
 * Asks once for the decision on a request and, on an approval, reads the account row and runs
 * complete_login in Rewrite mode. A request not approved is still a successful result: the reply
 * goes back as it came, and neither row nor session changes here.
 */
#include "flows/login/phone_auth_check.hpp"

#include "base/errors/co_try.hpp"
#include "flows/login/account_row_update.hpp"
#include "flows/login/complete_login.hpp"
#include "flows/login/login_support.hpp"

namespace vx::login {

Task<Result<ReturnApiCheckPhoneAuthInterface, ApiError>> checkphoneauth(LoginEnv env,
                                                                        std::string mobileno,
                                                                        std::string requestid) {
  std::string request = ordered_request_text({{"mobileno", mobileno}, {"requestid", requestid}});
  VX_CO_TRY_MAP(
      ReturnApiCheckPhoneAuthInterface reply,
      co_await sealed_call<ReturnApiCheckPhoneAuthInterface>(
          API_URLS->tchehaucoknep, std::move(request), &return_api_check_phone_auth_from_json),
      [](const ApiError& e) {
        log_record("checkphoneauth performnetworkoperation error", LogLevel::Error,
                   error_object(api_error_display(e)), kLoginFile);
        // Whatever its kind was, the error leaves here as an internal one; the original kind
        // survives only as a name inside the text.
        return ApiError::internal("checkphoneauth performnetworkoperation error: " +
                                  api_error_debug_pretty(e));
      });
  log_record("checkphoneauth performnetworkoperation success", LogLevel::Info, ok_object(),
             kLoginFile);

  // All four conditions must hold, which also makes the two dereferences below valid. A success
  // with a token but no pass completes nothing.
  const bool approved =
      reply.resultreceived && reply.success && reply.token.has_value() && reply.pass.has_value();
  if (!approved) co_return std::move(reply);

  VX_CO_TRY(AppData row, co_await read_account_row("checkphoneauth", mobileno));

  LoginCompletion login;
  login.mode = LoginMode::Rewrite;
  login.stored_row = std::move(row);
  // Token and pass are copied, not moved, because the whole reply is still returned at the end.
  login.token = *reply.token;
  login.pass = *reply.pass;
  login.log_prefix = "checkphoneauth";
  VX_CO_TRYV(co_await complete_login(env, std::move(login)));
  co_return std::move(reply);
}

}  // namespace vx::login
