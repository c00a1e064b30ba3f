/*
 * Sends a credential's addition, edit or deletion to the program's API. The three functions differ
 * only in the ApiUrls member that picks the address, the fields of the request object and the
 * answer type; guarded_call does the rest, and its result or ApiError is returned unchanged.
 */
#include "flows/credentials/credential_changes.hpp"

#include "flows/login/guarded_call.hpp"
#include "flows/credentials/request_objects.hpp"

namespace vx::credentials_processing {

using login::guarded_call;
using login::object_with;

Task<Result<DecryptedAddCredentialsApi, ApiError>> addcredentials(login::LoginEnv env,
                                                                  std::string /*mobileno*/,
                                                                  std::string credential) {
  co_return co_await guarded_call<DecryptedAddCredentialsApi>(
      std::move(env), &ApiUrls::addcredentials, object_with("credentials", std::move(credential)));
}

Task<Result<DecryptedEditDeleteCredentialsApi, ApiError>> editcredentials(login::LoginEnv env,
                                                                          std::string /*mobileno*/,
                                                                          std::string uid,
                                                                          std::string credential) {
  // The parameters come as uid, then credential, while the object names credentials first. Both
  // are plain strings, so a swapped pair would still compile and send each under the other's key.
  co_return co_await guarded_call<DecryptedEditDeleteCredentialsApi>(
      std::move(env), &ApiUrls::editcredentials,
      object_with("credentials", std::move(credential), "uid", std::move(uid)));
}

Task<Result<DecryptedEditDeleteCredentialsApi, ApiError>> deletecredentials(
    login::LoginEnv env, std::string /*mobileno*/, std::string uid) {
  // The uid alone names the entry to delete; the answer has the same type as that of an edit.
  co_return co_await guarded_call<DecryptedEditDeleteCredentialsApi>(
      std::move(env), &ApiUrls::deletecredentials, object_with("uid", std::move(uid)));
}

}  // namespace vx::credentials_processing
