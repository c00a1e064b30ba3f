#pragma once
// The user directory: the back end keeps it as one text, the pages split it
// and store the entries in the local table Directory.
#include <string>
#include <vector>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "records/structs/credentials.hpp"
#include "records/structs/db_rows.hpp"

namespace vx::directory_processing {

// Fetches the directory (request {"nothing":"none"}) and answers the reply
// unchanged. The local Directory table is emptied only once the back end has
// answered, so a failed fetch keeps the rows the pages stored last time.
Task<Result<DecryptedGetDirectoryApi, ApiError>> getdirectory(login::LoginEnv env);

// Sends a directory text (request {"mobileno": ..., "record": ...}) and
// answers the reply unchanged; Directory is emptied after the back end has
// answered and is not refilled here.
Task<Result<DecryptedSaveDirectoryApi, ApiError>> savedirectory(login::LoginEnv env,
                                                                std::string directorystring,
                                                                std::string mobileno);

// The rows of Directory in the order the table yields them (write them with
// directory_list_to_json); InternalError "directory not found error" when
// they cannot be read.
Task<Result<std::vector<Directory>, ApiError>> readdirectory();

}  // namespace vx::directory_processing
