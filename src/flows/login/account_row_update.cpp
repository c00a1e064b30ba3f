/*
 * Builds account rows and applies a back-end answer to the row stored for a number.
 * update_account_row reads the row through read_account_row, lets the caller's build function
 * derive a new record from it, and writes that record back. A failure at either step ends the flow
 * before the next one.
 */
#include "flows/login/account_row_update.hpp"

#include "flows/login/login_support.hpp"

namespace vx::login {

AppDataData account_record(AccountRecordParts parts) {
  AppDataData record;
  record.mobileno = std::move(parts.mobileno);
  record.salt = std::move(parts.salt);
  // The stage yields both flags: New gives false and false, OtpSent true and false, OtpVerified
  // true and true. Verified without sent therefore cannot arise.
  record.isotpsent = parts.stage != AccountStage::New;
  record.isotpverified = parts.stage == AccountStage::OtpVerified;
  record.isnewuser = parts.newuser;
  record.isshowwelcome = parts.show_welcome;
  record.token = std::move(parts.token);
  record.pass = std::move(parts.pass);
  return record;
}

Task<Result<AppData, ApiError>> read_account_row(const std::string& prefix,
                                                 const std::string& mobileno) {
  // The prefix begins both the log text and the answer, as in "otpverify performnetworkoperation
  // user_db_result error".
  const std::string step = prefix + " performnetworkoperation user_db_result";
  auto row = co_await db_crud::query_app_data_by_mobile_no(mobileno);
  if (!row) {
    log_record(step + " error", LogLevel::Error, error_object(row.error().display()), kLoginFile);
    co_return err(ApiError::internal(step + " error: " + row.error().debug_pretty()));
  }
  // The read succeeded but holds no row, which is an error of its own here.
  if (!row->has_value()) {
    log_record(step + " appdata not found", LogLevel::Error, error_object("appdata not found"),
               kLoginFile);
    co_return err(ApiError::internal(step + " appdata not found: ()"));
  }
  co_return std::move(**row);
}

Task<Result<Unit, ApiError>> update_account_row(const std::string& prefix,
                                                const std::string& mobileno,
                                                std::function<AppDataData(const AppData&)> build) {
  auto row = co_await read_account_row(prefix, mobileno);
  if (!row) co_return err(std::move(row).error());

  const std::string step = prefix + " performnetworkoperation update_appdata_result";
  // The update receives only the built record, so build must carry over every value of the old row
  // that is to be kept, mobileno included.
  auto updated = co_await db_crud::update_app_data_by_mobile_no(build(*row));
  if (!updated) {
    log_record(step + " error", LogLevel::Error, error_object(updated.error().display()),
               kLoginFile);
    co_return err(ApiError::internal(step + " error: " + updated.error().debug_pretty()));
  }
  log_record(step, LogLevel::Info, ok_object(), kLoginFile);
  co_return Unit{};
}

}  // namespace vx::login
