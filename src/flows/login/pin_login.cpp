#include "flows/login/pin_login.hpp"

#include "base/errors/co_try.hpp"
#include "flows/login/account_row_update.hpp"
#include "flows/login/complete_login.hpp"
#include "flows/login/login_support.hpp"

namespace vx::login {

Task<Result<DecryptedUserAuthApi, ApiError>> userauth(LoginEnv env, std::string mobileno,
                                                      std::string pass) {
  std::string request = ordered_request_text({{"mobileno", mobileno}, {"pass", pass}});
  // A refusal by the back end arrives here as the round trip's
  // "server status error".
  VX_CO_TRY(DecryptedUserAuthApi reply,
            co_await sealed_call<DecryptedUserAuthApi>(API_URLS->userauth, std::move(request),
                                                       &decrypted_user_auth_api_from_json));

  // The PIN login shares the OTP check's log and error texts.
  VX_CO_TRY(AppData row, co_await read_account_row("otpverify", mobileno));

  LoginCompletion login;
  login.mode = LoginMode::Rewrite;
  login.stored_row = std::move(row);
  login.token = reply.token;
  login.pass = std::move(pass);
  login.log_prefix = "otpverify";
  VX_CO_TRYV(co_await complete_login(env, std::move(login)));
  co_return std::move(reply);
}

}  // namespace vx::login
