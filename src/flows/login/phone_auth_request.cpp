#include "flows/login/phone_auth_request.hpp"

#include "flows/login/account_row_update.hpp"
#include "flows/login/login_support.hpp"
#include "flows/login/public_ip_lookup.hpp"
#include "flows/login/registration_steps.hpp"
#include "base/settings/env_settings.hpp"

namespace vx::login {

Task<Result<ReturnApiInitPhoneAuthInterface, ApiError>> initphoneauth(LoginEnv env,
                                                                      std::string mobileno) {
  auto reset = co_await reset_before_registration(env, mobileno);
  if (!reset) co_return err(std::move(reset).error());

  auto address = co_await lookup_public_ip(settings::ip_echo_url());
  if (!address) co_return err(std::move(address).error());

  std::string request =
      ordered_request_text({{"ip", *address}, {"mobileno", mobileno}, {"os", "windows"}});
  auto reply = co_await sealed_call<ReturnApiInitPhoneAuthInterface>(
      API_URLS->athtnipoheun, std::move(request), &return_api_init_phone_auth_from_json);
  if (!reply) co_return err(std::move(reply).error());

  auto stored = co_await store_registration_answer(mobileno, reply->salt, reply->newuser);
  if (!stored) co_return err(std::move(stored).error());
  co_return std::move(reply).value();
}

}  // namespace vx::login
