#include "flows/login/phone_auth_check.hpp"

#include "flows/login/account_row_update.hpp"
#include "flows/login/complete_login.hpp"
#include "flows/login/login_support.hpp"

namespace vx::login {

Task<Result<ReturnApiCheckPhoneAuthInterface, ApiError>> checkphoneauth(LoginEnv env,
                                                                        std::string mobileno,
                                                                        std::string requestid) {
  std::string request = ordered_request_text({{"mobileno", mobileno}, {"requestid", requestid}});
  auto reply = co_await sealed_call<ReturnApiCheckPhoneAuthInterface>(
      API_URLS->tchehaucoknep, std::move(request), &return_api_check_phone_auth_from_json);
  if (!reply) {
    log_record("checkphoneauth performnetworkoperation error", LogLevel::Error,
               error_object(api_error_display(reply.error())), kLoginFile);
    co_return err(ApiError::internal("checkphoneauth performnetworkoperation error: " +
                                     api_error_debug_pretty(reply.error())));
  }
  log_record("checkphoneauth performnetworkoperation success", LogLevel::Info, ok_object(),
             kLoginFile);

  const bool approved = reply->resultreceived && reply->success && reply->token.has_value() &&
                        reply->pass.has_value();
  if (!approved) co_return std::move(reply).value();

  auto row = co_await read_account_row("checkphoneauth", mobileno);
  if (!row) co_return err(std::move(row).error());

  LoginCompletion login;
  login.mode = LoginMode::Rewrite;
  login.stored_row = std::move(row).value();
  login.token = *reply->token;
  login.pass = *reply->pass;
  login.log_prefix = "checkphoneauth";
  auto completed = co_await complete_login(env, std::move(login));
  if (!completed) co_return err(std::move(completed).error());
  co_return std::move(reply).value();
}

}  // namespace vx::login
