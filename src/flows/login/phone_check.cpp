/*
 * Resets the local data, asks the back end about the number, then stores the salt and newuser flag
 * it answers. Each step needs the one before, so after a failed call the reset is done but no
 * answer is stored.
 */
#include "flows/login/phone_check.hpp"

#include "base/errors/co_try.hpp"
#include "flows/login/account_row_update.hpp"
#include "flows/login/login_support.hpp"
#include "flows/login/registration_steps.hpp"

namespace vx::login {

Task<Result<DecryptedPhoneApi, ApiError>> phonenextclick(LoginEnv env, std::string mobileno) {
  VX_CO_TRYV(co_await reset_before_registration(env, mobileno));

  std::string request = ordered_request_text({{"mobileno", mobileno}});
  VX_CO_TRY(DecryptedPhoneApi reply,
            co_await sealed_call<DecryptedPhoneApi>(API_URLS->usercheck, std::move(request),
                                                    &decrypted_phone_api_from_json));

  VX_CO_TRYV(co_await store_registration_answer(mobileno, reply.salt, reply.newuser));
  co_return std::move(reply);
}

}  // namespace vx::login
