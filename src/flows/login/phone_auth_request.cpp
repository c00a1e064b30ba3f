/*
 * Runs the local reset, the address lookup, the back-end call and the storing of the answer in
 * that order, and the first failure ends the call. Because the reset comes first, a failed lookup
 * or call returns with the reset already done.
 */
#include "flows/login/phone_auth_request.hpp"

#include "base/errors/co_try.hpp"
#include "flows/login/account_row_update.hpp"
#include "flows/login/login_support.hpp"
#include "flows/login/public_ip_lookup.hpp"
#include "flows/login/registration_steps.hpp"
#include "base/settings/env_settings.hpp"

namespace vx::login {

Task<Result<ReturnApiInitPhoneAuthInterface, ApiError>> initphoneauth(LoginEnv env,
                                                                      std::string mobileno) {
  VX_CO_TRYV(co_await reset_before_registration(env, mobileno));

  VX_CO_TRY(std::string address, co_await lookup_public_ip(settings::ip_echo_url()));

  std::string request =
      ordered_request_text({{"ip", address}, {"mobileno", mobileno}, {"os", "windows"}});
  VX_CO_TRY(ReturnApiInitPhoneAuthInterface reply,
            co_await sealed_call<ReturnApiInitPhoneAuthInterface>(
                API_URLS->athtnipoheun, std::move(request), &return_api_init_phone_auth_from_json));

  // The reply is moved out only after its salt and newuser flag are stored.
  VX_CO_TRYV(co_await store_registration_answer(mobileno, reply.salt, reply.newuser));
  co_return std::move(reply);
}

}  // namespace vx::login
