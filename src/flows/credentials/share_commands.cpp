/*
 * Turns each share command into one guarded_call, to which it gives the login environment, an
 * endpoint and a request object. The template argument sets the reply type, and the result, good
 * or bad, is returned without being examined. The commands share no state and need no order among
 * themselves.
 */
#include "flows/credentials/share_commands.hpp"

#include "flows/login/guarded_call.hpp"
#include "flows/credentials/request_objects.hpp"

namespace vx::credentials_processing {

using login::guarded_call;
using login::object_with;

Task<Result<DecryptedTempSaveCredentialsApi, ApiError>> addsharetempcredentials(
    login::LoginEnv env, std::string /*mobileno*/, std::string credentialuid,
    std::vector<std::string> sharedusermobile, std::string shareddate, std::string sharetype,
    std::string expiredate, std::string credentials) {
  // The endpoint is a pointer to member: it names the field of ApiUrls, not its text, so the URL
  // is only known once an ApiUrls object is applied to it.
  co_return co_await guarded_call<DecryptedTempSaveCredentialsApi>(
      std::move(env), &ApiUrls::sharesavecredtemp,
      temp_share_request(std::move(credentials), std::move(credentialuid), std::move(expiredate),
                         std::move(shareddate), std::move(sharedusermobile), std::move(sharetype)));
}

Task<Result<DecryptedShareSaveCredentialsUserApi, ApiError>> addsharesavecredentials(
    login::LoginEnv env, std::string /*mobileno*/, std::string credtempuid,
    std::string credentials) {
  co_return co_await guarded_call<DecryptedShareSaveCredentialsUserApi>(
      std::move(env), &ApiUrls::sharesavecreduser,
      object_with("credentials", std::move(credentials), "credtempuid", std::move(credtempuid)));
}

Task<Result<DecryptedEditDeleteCredentialsApi, ApiError>> deletesharecredentials(
    login::LoginEnv env, std::string /*mobileno*/, std::string uid) {
  // Shares its reply type with editcredentials and deletecredentials.
  co_return co_await guarded_call<DecryptedEditDeleteCredentialsApi>(
      std::move(env), &ApiUrls::sharedeletecred, object_with("credentialuid", std::move(uid)));
}

Task<Result<DecryptedShareDetailsCredentialsApi, ApiError>> getsharedetailscredentials(
    login::LoginEnv env, std::string /*mobileno*/, std::string credentialuid) {
  co_return co_await guarded_call<DecryptedShareDetailsCredentialsApi>(
      std::move(env), &ApiUrls::sharegetdetailsforcred,
      object_with("credentialuid", std::move(credentialuid)));
}

Task<Result<DecryptedShareDetailsCredentialsUserApi, ApiError>> getsharedetailscredentialsuser(
    login::LoginEnv env, std::string mobileno) {
  co_return co_await guarded_call<DecryptedShareDetailsCredentialsUserApi>(
      std::move(env), &ApiUrls::sharegetcreduser, object_with("mobileno", std::move(mobileno)));
}

}  // namespace vx::credentials_processing
