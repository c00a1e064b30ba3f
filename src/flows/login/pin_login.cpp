#include "flows/login/pin_login.hpp"

#include "flows/login/account_row_update.hpp"
#include "flows/login/complete_login.hpp"
#include "flows/login/login_support.hpp"

namespace vx::login {

Task<Result<DecryptedUserAuthApi, ApiError>> userauth(LoginEnv env, std::string mobileno,
                                                      std::string pass) {
  std::string request = ordered_request_text({{"mobileno", mobileno}, {"pass", pass}});
  auto reply = co_await sealed_call<DecryptedUserAuthApi>(API_URLS->userauth, std::move(request),
                                                          &decrypted_user_auth_api_from_json);
  // A refusal by the back end arrives here as the round trip's
  // "server status error".
  if (!reply) co_return err(std::move(reply).error());

  // The PIN login shares the OTP check's log and error texts.
  auto row = co_await read_account_row("otpverify", mobileno);
  if (!row) co_return err(std::move(row).error());

  LoginCompletion login;
  login.mode = LoginMode::Rewrite;
  login.stored_row = std::move(row).value();
  login.token = reply->token;
  login.pass = std::move(pass);
  login.log_prefix = "otpverify";
  auto completed = co_await complete_login(env, std::move(login));
  if (!completed) co_return err(std::move(completed).error());
  co_return std::move(reply).value();
}

}  // namespace vx::login
