#include "flows/login/phone_check.hpp"

#include "flows/login/account_row_update.hpp"
#include "flows/login/login_support.hpp"
#include "flows/login/registration_steps.hpp"

namespace vx::login {

Task<Result<DecryptedPhoneApi, ApiError>> phonenextclick(LoginEnv env, std::string mobileno) {
  auto reset = co_await reset_before_registration(env, mobileno);
  if (!reset) co_return err(std::move(reset).error());

  std::string request = ordered_request_text({{"mobileno", mobileno}});
  auto reply = co_await sealed_call<DecryptedPhoneApi>(API_URLS->usercheck, std::move(request),
                                                       &decrypted_phone_api_from_json);
  if (!reply) co_return err(std::move(reply).error());

  auto stored = co_await store_registration_answer(mobileno, reply->salt, reply->newuser);
  if (!stored) co_return err(std::move(stored).error());
  co_return std::move(reply).value();
}

}  // namespace vx::login
