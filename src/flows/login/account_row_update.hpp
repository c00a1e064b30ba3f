#pragma once
// The step that follows a back-end answer in the registration flows: find
// the number's account row, rewrite it, log the outcome under the flow's
// prefix ("phonenextclick", "otpverify").
#include <functional>
#include <string>

#include "flows/login/login_storage.hpp"
#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::login {

// How far a number's account has come: made, sent a one-time code, verified.
enum class AccountStage { New, OtpSent, OtpVerified };

struct AccountRecordParts {
  std::string mobileno;
  std::string salt;
  AccountStage stage = AccountStage::New;
  bool newuser = false;
  bool show_welcome = false;
  std::string token;
  std::string pass;
};

// The one way an account row's record is built, every field named.
AppDataData account_record(AccountRecordParts parts);

// The row read by number, or the flow's "user_db_result" error (logged).
Task<Result<AppData, ApiError>> read_account_row(const std::string& prefix,
                                                 const std::string& mobileno);

// Reads the row, builds the record from it and rewrites the row; each
// failure is logged and answered with the flow's texts.
Task<Result<Unit, ApiError>> update_account_row(const std::string& prefix,
                                                const std::string& mobileno,
                                                std::function<AppDataData(const AppData&)> build);

}  // namespace vx::login
