// Requests on the platform id, channel key and account tables.
#include "storage/db_crud/db_crud.hpp"
#include "commands/page_requests/arm_steps.hpp"
#include "commands/page_requests/request_arms.hpp"
#include "records/structs/db_rows_json.hpp"
#include "records/structs/request_data.hpp"

namespace vx::frontend {
namespace {

constexpr const char* kClearPrefix = "Failed to clear the table: ";
constexpr const char* kReadPlatformIdPrefix = "Failed to read platformid: ";
constexpr const char* kReadByIdPrefix = "Failed to ReadById mobileno appdata: ";

// The add arms replace the table's one row in a single transaction. A failed
// borrow is the clearing step's failure (it is the first to need the
// database); a failing statement is reported by its text alone, as the
// storing step's failure is.
template <class T, class OnSuccess>
nlohmann::json finish_replace(const JsonRequest& r, AppResult<T>& result, OnSuccess on_success) {
  if (!result) {
    const AppError& e = result.error();
    // Any kind other than DatabaseError counts as a failed borrow. A DatabaseError with the text
    // "x" is therefore reported as "x", and another kind with the same text as "Failed to clear
    // the table: x".
    const bool borrow_failed = e.kind() != AppError::Kind::DatabaseError;
    return db_event_reply::failure(r.purpose, r.model,
                                   (borrow_failed ? kClearPrefix : "") + e.display());
  }
  return on_success(std::move(*result));
}

// Each arm reads its record from the request if it needs one, runs one statement through db_call
// and shapes the outcome with a finish helper. The request is taken by reference, so it has to
// stay alive until this task ends.
Task<nlohmann::json> platform_id_reply(JsonRequest& r) {
  switch (r.purpose) {
    case RequestPurpose::add: {
      // Moving the data out empties only that field; purpose and model stay readable, and both the
      // parse failure and the final reply are built from them.
      auto record = platform_id_data_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      // The statement owns the id it was given, so it needs nothing from the record once it is
      // handed to db_call.
      auto statement = [id = std::move(record->platformid)] {
        return db_crud::blocking::replace_platform_id(id);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish_replace(r, result, reply_data(r, [](const PlatformId& row) {
                                 return platform_id_row_to_value(row);
                               }));
    }
    // No data is read from the request here. An empty table is a success whose data is null, not a
    // failure.
    case RequestPurpose::readfirst: {
      auto statement = [] { return db_crud::blocking::read_platform_id(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kReadPlatformIdPrefix, result,
                       reply_data(r, optional_row([](const PlatformId& row) {
                                    return platform_id_row_to_value(row);
                                  })));
    }
    // A purpose that is added to has_arm for this model without its own case above would land here
    // and clear the table, so the two must change together.
    default: {  // delete: has_arm let only this model's purposes through
      auto statement = [] { return db_crud::blocking::clear_all_platform_ids(); };
      auto result = co_await db_call(std::move(statement));
      // The statement's value is dropped and the success carries an explicit null as its data,
      // unlike the account table's delete, which replies through reply_ok without data.
      co_return finish(r, kClearPrefix, result,
                       reply_data(r, [](auto) { return nlohmann::json(nullptr); }));
    }
  }
}

// Takes the same three purposes as the platform id and treats the table the same way: add replaces
// its row, readfirst gives the row or null, and delete clears it.
Task<nlohmann::json> encryption_keys_reply(JsonRequest& r) {
  switch (r.purpose) {
    case RequestPurpose::add: {
      auto record = encryption_key_data_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [key = std::move(record->key)] {
        return db_crud::blocking::replace_encryption_key(key);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish_replace(r, result, reply_data(r, [](const EncryptionKeys& row) {
                                 return encryption_keys_row_to_value(row);
                               }));
    }
    case RequestPurpose::readfirst: {
      auto statement = [] { return db_crud::blocking::read_encryption_key(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kReadPlatformIdPrefix, result,
                       reply_data(r, optional_row([](const EncryptionKeys& row) {
                                    return encryption_keys_row_to_value(row);
                                  })));
    }
    // As with the platform id, this branch clears the table for whatever purpose reaches it
    // without a case of its own.
    default: {  // delete: has_arm let only this model's purposes through
      auto statement = [] { return db_crud::blocking::clear_all_encryption_keys(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kClearPrefix, result,
                       reply_data(r, [](auto) { return nlohmann::json(nullptr); }));
    }
  }
}

Task<nlohmann::json> app_data_reply(JsonRequest& r) {
  // Shared by the two reading arms, so readbyid and readfirst give the page a row in the same
  // form.
  const auto app_data_value = [](const AppData& row) { return app_data_row_to_value(row); };
  switch (r.purpose) {
    case RequestPurpose::add: {
      auto record = app_data_data_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [data = std::move(*record)] {
        return db_crud::blocking::replace_app_data(data);
      };
      auto result = co_await db_call(std::move(statement));
      // The page gets back the number the statement returned, not the stored row as the other two
      // add arms give.
      co_return finish_replace(r, result,
                               reply_data(r, [](std::int32_t id) { return nlohmann::json(id); }));
    }
    // Takes the same full record as add, but runs the update keyed on the mobile number instead of
    // replacing the row. Success is reported without data, so the statement's value does not reach
    // the page.
    case RequestPurpose::update: {
      auto record = app_data_data_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [data = std::move(*record)] {
        return db_crud::blocking::update_app_data_by_mobile_no(data);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kReadByIdPrefix, result, reply_ok(r));
    }
    // Uses a narrower reader than add and update, as only the mobile number is needed. A number
    // with no matching row gives a success with null data.
    case RequestPurpose::readbyid: {
      auto record = app_data_data_mobile_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [no = std::move(record->mobileno)] {
        return db_crud::blocking::read_app_data_by_mobile_no(no);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kReadByIdPrefix, result, reply_data(r, optional_row(app_data_value)));
    }
    case RequestPurpose::readfirst: {
      auto statement = [] { return db_crud::blocking::read_app_data_first(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to ReadFirst appdata: ", result,
                       reply_data(r, optional_row(app_data_value)));
    }
    default: {  // delete: has_arm let only this model's purposes through
      auto statement = [] { return db_crud::blocking::delete_app_data(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to delete appdata: ", result, reply_ok(r));
    }
  }
}

// The gate for this group of tables: a pair of model and purpose not listed here gets no reply
// from it. The reply functions rely on this check, because their default branches delete.
bool has_arm(RequestModel model, RequestPurpose purpose) {
  using P = RequestPurpose;
  switch (model) {
    case RequestModel::PlatformId:
    case RequestModel::EncryptionKeys:
      return purpose == P::add || purpose == P::delete_ || purpose == P::readfirst;
    case RequestModel::AppData:
      return purpose == P::add || purpose == P::update || purpose == P::delete_ ||
             purpose == P::readbyid || purpose == P::readfirst;
    default:
      return false;
  }
}

}  // namespace

Task<std::optional<nlohmann::json>> account_request_reply(JsonRequest& request) {
  // Nothing has been moved out of the request at this point, so after an empty result the caller
  // still holds it whole.
  if (!has_arm(request.model, request.purpose)) co_return std::nullopt;
  switch (request.model) {
    case RequestModel::PlatformId:
      co_return co_await platform_id_reply(request);
    case RequestModel::EncryptionKeys:
      co_return co_await encryption_keys_reply(request);
    // A new model let through by has_arm needs its own case here, or it would be run against the
    // account table.
    default:  // the last model has_arm lets through
      co_return co_await app_data_reply(request);
  }
}

}  // namespace vx::frontend
