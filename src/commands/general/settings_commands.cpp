/*
 * Reads, creates and updates the settings row, with each database statement wrapped in a lambda
 * and awaited through frontend::db_call. Failures that reach the page go through internal_error,
 * which logs the short form of the error and answers with the longer one.
 */
#include "commands/general/settings_commands.hpp"

#include "storage/db_crud/db_crud.hpp"
#include "commands/general/log_file.hpp"
#include "commands/page_requests/db_call.hpp"
#include "base/errors/app_error.hpp"
#include "logger/log_record.hpp"
#include "records/structs/db_rows_json.hpp"

namespace vx::commands {
namespace {

// The default argument is evaluated where the call is written, so passing it on lets the log
// record name the failing command's line and not this helper's.
CommandAnswer internal_error(const char* log_message, const char* answer_prefix, const AppError& e,
                             CallSite where = CallSite::current()) {
  log_record(log_message, LogLevel::Error, nlohmann::json{{"error", e.display()}},
             kFrontCommandsLogFile, where);
  return err(ApiError::internal(std::string(answer_prefix) + e.debug_pretty()).to_value());
}

}  // namespace

Task<CommandAnswer> getsettings() {
  auto read_statement = [] { return db_crud::blocking::read_app_settings(); };
  auto read = co_await frontend::db_call(std::move(read_statement));
  if (!read) {
    co_return internal_error("app_settings_result Error", "init_setup error app_settings_result,",
                             read.error());
  }
  // Two layers are unwrapped: the outer result says whether the read worked, the inner optional
  // whether a row exists. An absent row is no error and leads on to the creation.
  if (*read) co_return answer_record(**read);

  // The layer hands every concurrent first caller the same one row.
  auto create_statement = [] { return db_crud::blocking::create_app_settings(); };
  auto created = co_await frontend::db_call(std::move(create_statement));
  if (!created) {
    co_return internal_error("init_setup default_app_create_result Error",
                             "init_setup error default_app_create_result,", created.error());
  }
  co_return answer_record(*created);
}

Task<CommandAnswer> updatesettings(UpdateSettingsRequest request) {
  AppSettings settings = std::move(request.settings);
  const std::int32_t id = settings.id;
  // The statement holds its own copy of the record, so it does not refer into this frame wherever
  // it is run.
  auto update_statement = [s = settings] { return db_crud::blocking::update_app_settings(s); };
  auto updated = co_await frontend::db_call(std::move(update_statement));
  // An update that matches no row succeeds in SQL with a count of 0. Turning that into an error
  // lets the next branch handle both cases; id 7 gives "No settings row has the id 7".
  if (updated && *updated == 0) {
    updated = err(AppError::internal("No settings row has the id " + std::to_string(id)));
  }
  if (!updated) {
    co_return internal_error("update_app_settings_result Error",
                             "init_setup error update_app_settings_result,", updated.error());
  }

  // By now the update has succeeded, so a failure of this read is only logged and the answer stays
  // null.
  auto read_statement = [] { return db_crud::blocking::read_app_settings(); };
  auto read = co_await frontend::db_call(std::move(read_statement));
  if (!read) {
    log_record("app_settings_result Error", LogLevel::Error,
               nlohmann::json{{"error", read.error().display()}}, kFrontCommandsLogFile);
  }
  co_return nlohmann::json(nullptr);
}

}  // namespace vx::commands
