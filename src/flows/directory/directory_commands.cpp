/*
 * Fetches and saves the user directory on the back end and reads the local copy. getdirectory and
 * savedirectory both run through call_then_empty, which empties the local table after a successful
 * call and then answers the reply. readdirectory works on the local table alone, so after either
 * command it finds no entries until new ones are stored.
 */
#include "flows/directory/directory_commands.hpp"

#include "base/errors/co_try.hpp"
#include "flows/directory/directory_log.hpp"
#include "flows/login/guarded_call.hpp"
#include "storage/db_crud/db_crud.hpp"

namespace vx::directory_processing {
namespace {

// Both commands share this step and its texts.
constexpr const char* kDeleteError = "getdirectory delete_all_directory_records error";

// Replaces the storage error with a fixed ApiError text; the original text goes to the log only.
Task<Result<Unit, ApiError>> empty_local_directory() {
  VX_CO_TRYV_MAP(co_await db_crud::delete_all_directory_records(), [](const AppError& e) {
    log_record(kDeleteError, LogLevel::Error, login::object_with("error", e.display()),
               kDirectoryLogFile);
    return ApiError::internal(kDeleteError);
  });
  co_return Unit{};
}

// The back end's answer first, then the local table: a refusal or a broken
// channel must not cost the user the directory already stored.
template <class R>
Task<Result<R, ApiError>> call_then_empty(login::LoginEnv env, std::string ApiUrls::*endpoint,
                                          nlohmann::json request) {
  VX_CO_TRY(R reply, co_await login::guarded_call<R>(std::move(env), endpoint, std::move(request)));
  // A failure here answers the storage step's error in place of the reply, although the back end
  // has already answered.
  VX_CO_TRYV(co_await empty_local_directory());
  co_return std::move(reply);
}

}  // namespace

Task<Result<DecryptedGetDirectoryApi, ApiError>> getdirectory(login::LoginEnv env) {
  co_return co_await call_then_empty<DecryptedGetDirectoryApi>(
      std::move(env), &ApiUrls::getuserdirectory, login::object_with("nothing", "none"));
}

Task<Result<DecryptedSaveDirectoryApi, ApiError>> savedirectory(login::LoginEnv env,
                                                                std::string directorystring,
                                                                std::string mobileno) {
  co_return co_await call_then_empty<DecryptedSaveDirectoryApi>(
      std::move(env), &ApiUrls::saveuserdirectory,
      login::object_with("mobileno", std::move(mobileno), "record", std::move(directorystring)));
}

Task<Result<std::vector<Directory>, ApiError>> readdirectory() {
  log_record("readdirectory called", LogLevel::Info, std::nullopt, kFrontCommandsLogFile);
  auto rows = co_await db_crud::get_all_directory();
  // Only a failed read leads here.
  if (!rows) co_return err(ApiError::internal("directory not found error"));
  co_return std::move(rows).value();
}

}  // namespace vx::directory_processing
