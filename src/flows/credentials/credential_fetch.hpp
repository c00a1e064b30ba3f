#pragma once
// getcredentials: the user's sealed credential records from the back end,
// mirrored in the local table EncryptedPass.
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "records/structs/credentials.hpp"

namespace vx::credentials_processing {

// Answers the reply as it came (decrypted_credentials_api_to_json). With
// hascredentials true the mirror is replaced by the list in one transaction;
// with it false EncryptedPass and then Pass are emptied. A failing storage
// step drops the reply and answers the storage error; the mirror then keeps
// its former rows.
Task<Result<DecryptedCredentialsApi, ApiError>> getcredentials(login::LoginEnv env,
                                                               std::string mobileno);

}  // namespace vx::credentials_processing
