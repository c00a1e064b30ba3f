/*
 * Asks the back end for the user's credential records and brings the local tables in line before
 * the caller sees the reply. getcredentials passes the reply to mirror_reply, which either
 * replaces the stored list or empties two tables, and moves it out only when that succeeded.
 */
#include "flows/credentials/credential_fetch.hpp"

#include <optional>

#include "base/errors/co_try.hpp"
#include "flows/login/guarded_call.hpp"
#include "flows/credentials/request_objects.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::credentials_processing {

using login::guarded_call;
using login::object_with;
namespace {

// The replace borrows the reply's list on the blocking pool instead of
// copying it: a fetch can carry thousands of records.
Task<AppResult<Unit>> replace_mirror(const std::vector<ApiCredentialsStructure>& list) {
  auto runtime = try_get_runtime_handle();
  // Without a runtime handle there is no blocking pool to use, so the update runs on the calling
  // thread.
  if (!runtime) co_return db_crud::blocking::update_encryptedcredentials(list);
  std::optional<AppResult<Unit>> result;
  // The closure holds bare pointers to the caller's list and to this frame's result; the co_await
  // below keeps both alive until the work is done.
  const auto* items = &list;
  auto* target = &result;
  auto work = [items, target] {
    target->emplace(db_crud::blocking::update_encryptedcredentials(*items));
    return true;
  };
  co_await run_blocking(*runtime, std::move(work));
  co_return std::move(*result);
}

Task<AppResult<Unit>> mirror_reply(const DecryptedCredentialsApi& reply) {
  if (reply.hascredentials) co_return co_await replace_mirror(reply.credentials);
  // A failure here returns at once, leaving clear_all_passes uncalled.
  VX_CO_TRYV(co_await db_crud::clear_all_encryptedpasses());
  co_return co_await db_crud::clear_all_passes();
}

}  // namespace

Task<Result<DecryptedCredentialsApi, ApiError>> getcredentials(login::LoginEnv env,
                                                               std::string mobileno) {
  VX_CO_TRY(DecryptedCredentialsApi reply,
            co_await guarded_call<DecryptedCredentialsApi>(
                std::move(env), &ApiUrls::getcredentials, object_with("mobileno", std::move(mobileno))));
  VX_CO_TRYV_MAP(co_await mirror_reply(reply), api_error_from_app_error);
  co_return std::move(reply);
}

}  // namespace vx::credentials_processing
