#pragma once
// The page commands of the credentials, shares and directory, for the
// dispatcher. Each body answers its record (written with the record's own
// JSON writer) or an ApiError; every one needs a login and announces a
// logout without one:
//   getcredentials(mobileno)                       DecryptedCredentialsApi
//   addcredentials(mobileno, credential)           DecryptedAddCredentialsApi
//   editcredentials(mobileno, uid, credential)     DecryptedEditDeleteCredentialsApi
//   deletecredentials(mobileno, uid)               DecryptedEditDeleteCredentialsApi
//   addsharetempcredentials(mobileno, credentialuid, sharedusermobile,
//       shareddate, sharetype, expiredate, credentials)
//                                                  DecryptedTempSaveCredentialsApi
//   addsharesavecredentials(mobileno, credtempuid, credentials)
//                                                  DecryptedShareSaveCredentialsUserApi
//   deletesharecredentials(mobileno, uid)          DecryptedEditDeleteCredentialsApi
//   getsharedetailscredentials(mobileno, credentialuid)
//                                                  DecryptedShareDetailsCredentialsApi
//   getsharedetailscredentialsuser(mobileno)       DecryptedShareDetailsCredentialsUserApi
// The directory's commands are in directory_processing/directory_commands.hpp.
#include "flows/credentials/credential_changes.hpp"
#include "flows/credentials/credential_fetch.hpp"
#include "flows/credentials/share_commands.hpp"
