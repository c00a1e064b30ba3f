#pragma once
// addcredentials, editcredentials, deletecredentials: pass-through calls that
// change the user's records on the back end. The sealed texts are forwarded
// as the pages made them; nothing local changes (the mirror follows with the
// next getcredentials). mobileno is required by the command but not sent.
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "records/structs/credentials.hpp"

namespace vx::credentials_processing {

// Request {"credentials": credential}.
Task<Result<DecryptedAddCredentialsApi, ApiError>> addcredentials(login::LoginEnv env,
                                                                  std::string mobileno,
                                                                  std::string credential);
// Request {"credentials": credential, "uid": uid}.
Task<Result<DecryptedEditDeleteCredentialsApi, ApiError>> editcredentials(login::LoginEnv env,
                                                                          std::string mobileno,
                                                                          std::string uid,
                                                                          std::string credential);
// Request {"uid": uid}.
Task<Result<DecryptedEditDeleteCredentialsApi, ApiError>> deletecredentials(login::LoginEnv env,
                                                                            std::string mobileno,
                                                                            std::string uid);

}  // namespace vx::credentials_processing
