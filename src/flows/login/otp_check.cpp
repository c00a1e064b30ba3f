/*
 * Sends the number and code to the back end and, once a reply record is read, passes its newuser
 * answer to the account row. The reply is returned only if the row update succeeds too.
 */
#include "flows/login/otp_check.hpp"

#include "flows/login/account_row_update.hpp"
#include "flows/login/login_support.hpp"

namespace vx::login {

Task<Result<DecryptedVerifyOtpApi, ApiError>> otpverify(std::string mobileno, std::string otp) {
  std::string request = ordered_request_text({{"mobileno", mobileno}, {"otp", otp}});
  auto reply = co_await sealed_call<DecryptedVerifyOtpApi>(API_URLS->verifyotp, std::move(request),
                                                           &decrypted_verify_otp_api_from_json);
  if (!reply) co_return err(std::move(reply).error());

  const bool newuser = reply->newuser;
  auto stored = co_await update_account_row("otpverify", mobileno, [newuser](const AppData& row) {
    // Number and salt carry over from the row. newuser sets both flags, so a known user gets
    // show_welcome false.
    return account_record({.mobileno = row.mobileno,
                           .salt = row.salt.value_or(""),
                           .stage = AccountStage::OtpVerified,
                           .newuser = newuser,
                           .show_welcome = newuser});
  });
  if (!stored) co_return err(std::move(stored).error());
  co_return std::move(reply).value();
}

}  // namespace vx::login
