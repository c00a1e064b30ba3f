#include "flows/credentials/share_commands.hpp"

#include "flows/login/guarded_call.hpp"
#include "flows/credentials/request_objects.hpp"

namespace vx::credentials_processing {

using login::guarded_call;
using login::object_with;

Task<Result<DecryptedTempSaveCredentialsApi, ApiError>> addsharetempcredentials(
    std::string /*mobileno*/, std::string credentialuid, std::vector<std::string> sharedusermobile,
    std::string shareddate, std::string sharetype, std::string expiredate,
    std::string credentials) {
  co_return co_await guarded_call<DecryptedTempSaveCredentialsApi>(
      &ApiUrls::sharesavecredtemp,
      temp_share_request(std::move(credentials), std::move(credentialuid), std::move(expiredate),
                         std::move(shareddate), std::move(sharedusermobile), std::move(sharetype)));
}

Task<Result<DecryptedShareSaveCredentialsUserApi, ApiError>> addsharesavecredentials(
    std::string /*mobileno*/, std::string credtempuid, std::string credentials) {
  co_return co_await guarded_call<DecryptedShareSaveCredentialsUserApi>(
      &ApiUrls::sharesavecreduser,
      object_with("credentials", std::move(credentials), "credtempuid", std::move(credtempuid)));
}

Task<Result<DecryptedEditDeleteCredentialsApi, ApiError>> deletesharecredentials(
    std::string /*mobileno*/, std::string uid) {
  co_return co_await guarded_call<DecryptedEditDeleteCredentialsApi>(
      &ApiUrls::sharedeletecred, object_with("credentialuid", std::move(uid)));
}

Task<Result<DecryptedShareDetailsCredentialsApi, ApiError>> getsharedetailscredentials(
    std::string /*mobileno*/, std::string credentialuid) {
  co_return co_await guarded_call<DecryptedShareDetailsCredentialsApi>(
      &ApiUrls::sharegetdetailsforcred, object_with("credentialuid", std::move(credentialuid)));
}

Task<Result<DecryptedShareDetailsCredentialsUserApi, ApiError>> getsharedetailscredentialsuser(
    std::string mobileno) {
  co_return co_await guarded_call<DecryptedShareDetailsCredentialsUserApi>(
      &ApiUrls::sharegetcreduser, object_with("mobileno", std::move(mobileno)));
}

}  // namespace vx::credentials_processing
