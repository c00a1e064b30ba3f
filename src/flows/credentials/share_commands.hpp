#pragma once
// The share commands: pass-through calls to the back end. The credential
// texts, dates and types go out as the pages gave them and the replies come
// back unchanged; nothing local is stored. mobileno is required by each
// command but not sent.
#include <string>
#include <vector>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "records/structs/credentials.hpp"

namespace vx::credentials_processing {

// A temporary share of one credential with a list of users (endpoint
// sharesavecredtemp). The request's keys are "sharetype" and
// "sharedusermobile"; the reply's detail items say "sharedtype" and
// "sharedusermobileno".
Task<Result<DecryptedTempSaveCredentialsApi, ApiError>> addsharetempcredentials(
    login::LoginEnv env, std::string mobileno, std::string credentialuid,
    std::vector<std::string> sharedusermobile, std::string shareddate, std::string sharetype,
    std::string expiredate, std::string credentials);

// Saves a temporary share for good (endpoint sharesavecreduser).
Task<Result<DecryptedShareSaveCredentialsUserApi, ApiError>> addsharesavecredentials(
    login::LoginEnv env, std::string mobileno, std::string credtempuid, std::string credentials);

// Deletes a share (endpoint sharedeletecred); the uid goes out as
// "credentialuid".
Task<Result<DecryptedEditDeleteCredentialsApi, ApiError>> deletesharecredentials(
    login::LoginEnv env, std::string mobileno, std::string uid);

// The shares of one credential (endpoint sharegetdetailsforcred).
Task<Result<DecryptedShareDetailsCredentialsApi, ApiError>> getsharedetailscredentials(
    login::LoginEnv env, std::string mobileno, std::string credentialuid);

// The temporary and saved share records kept for a number (endpoint
// sharegetcreduser); this one does send mobileno.
Task<Result<DecryptedShareDetailsCredentialsUserApi, ApiError>> getsharedetailscredentialsuser(
    login::LoginEnv env, std::string mobileno);

}  // namespace vx::credentials_processing
