// Requests on the directory, fingerprint key and authentication tables.
#include "storage/db_crud/db_crud.hpp"
#include "commands/page_requests/arm_steps.hpp"
#include "commands/page_requests/request_arms.hpp"
#include "records/structs/db_rows_json.hpp"
#include "records/structs/request_data.hpp"

namespace vx::frontend {
namespace {

// Both prefixes are shared with auth_reply, so rewording them also changes the error texts of an
// Auth update and readfirst.
constexpr const char* kAddBlePrefix = "Failed to add ble: ";
constexpr const char* kReadBlePrefix = "Failed to read ble: ";

// The request is held by reference across every co_await below, so the caller must keep it alive
// until this task has finished.
Task<nlohmann::json> directory_reply(JsonRequest& r) {
  switch (r.purpose) {
    case RequestPurpose::add: {
      // Parsing consumes r.data. Nothing after this point may read it again, and a record that
      // does not parse ends the request before any database call.
      auto record = directory_data_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      // The record is moved into the lambda, so the statement owns what it needs and does not
      // point back at a local of this coroutine.
      auto statement = [data = std::move(*record)] {
        return db_crud::blocking::create_directory_record(data);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to add directory: ", result, reply_ok(r));
    }
    case RequestPurpose::readall: {
      auto statement = [] { return db_crud::blocking::get_all_directory(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to read directory: ", result,
                       reply_data(r, [](const std::vector<Directory>& rows) {
                         return directory_list_to_value(rows);
                       }));
    }
    default: {  // delete: has_arm let only this model's purposes through
      auto statement = [] { return db_crud::blocking::delete_all_directory_records(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to delete directory: ", result, reply_ok(r));
    }
  }
}

// Follows the same path as directory_reply: parse where there is data, wrap the blocking call in a
// lambda, await db_call, then let finish build the reply from the result.
Task<nlohmann::json> ble_reply(JsonRequest& r) {
  switch (r.purpose) {
    case RequestPurpose::add: {
      auto record = ble_data_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [data = std::move(*record)] {
        return db_crud::blocking::create_ble(data.mobileno, data.bleid);
      };
      auto result = co_await db_call(std::move(statement));
      // Unlike a Directory add, which replies through reply_ok, this one hands the row that
      // create_ble gave back to the page.
      co_return finish(r, kAddBlePrefix, result,
                       reply_data(r, [](const Ble& row) { return ble_row_to_value(row); }));
    }
    case RequestPurpose::readfirst: {
      auto statement = [] { return db_crud::blocking::read_ble(); };
      auto result = co_await db_call(std::move(statement));
      // optional_row wraps the converter, so the lambda deals with a plain Ble row and needs no
      // branch of its own for an empty result.
      co_return finish(
          r, kReadBlePrefix, result,
          reply_data(r, optional_row([](const Ble& row) { return ble_row_to_value(row); })));
    }
    default: {  // delete: has_arm let only this model's purposes through
      auto statement = [] { return db_crud::blocking::clear_all_bles(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to delete ble: ", result, reply_ok(r));
    }
  }
}

// Only update is tested by name; whatever else arrives is treated as a read. That holds because
// has_arm lets just update and readfirst through for Auth, so a further purpose needs its own
// branch here as well.
Task<nlohmann::json> auth_reply(JsonRequest& r) {
  if (r.purpose == RequestPurpose::update) {
    auto record = auth_settings_data_from_value(std::move(r.data));
    if (!record) co_return parse_failure(r, record.error());
    auto statement = [data = std::move(*record)] {
      return db_crud::blocking::update_auth_settings(data.mkey_auth_timestamp,
                                                     data.ble_auth_timestamp);
    };
    auto result = co_await db_call(std::move(statement));
    co_return finish(r, kAddBlePrefix, result, reply_ok(r));
  }
  {
    auto statement = [] { return db_crud::blocking::get_auth_settings(); };
    auto result = co_await db_call(std::move(statement));
    // The converter is passed without optional_row, so get_auth_settings has to yield a settings
    // row itself rather than an optional one.
    co_return finish(r, kReadBlePrefix, result, reply_data(r, [](const AuthSettings& row) {
                       return auth_settings_row_to_value(row);
                     }));
  }
}

// Guards the catch-all branches of the three reply functions. Without it a Directory request with
// readfirst would fall into directory_reply's default branch and delete all directory records. Add
// a purpose here only together with its case there.
bool has_arm(RequestModel model, RequestPurpose purpose) {
  using P = RequestPurpose;
  switch (model) {
    case RequestModel::Directory:
      return purpose == P::add || purpose == P::delete_ || purpose == P::readall;
    case RequestModel::Ble:
      return purpose == P::add || purpose == P::delete_ || purpose == P::readfirst;
    case RequestModel::Auth:
      return purpose == P::update || purpose == P::readfirst;
    default:
      return false;
  }
}

}  // namespace

Task<std::optional<nlohmann::json>> directory_device_auth_request_reply(JsonRequest& request) {
  // The check comes before any data is moved out, so a refused request goes back to the caller
  // untouched.
  if (!has_arm(request.model, request.purpose)) co_return std::nullopt;
  switch (request.model) {
    case RequestModel::Directory:
      co_return co_await directory_reply(request);
    case RequestModel::Ble:
      co_return co_await ble_reply(request);
    default:  // the last model has_arm lets through
      co_return co_await auth_reply(request);
  }
}

}  // namespace vx::frontend
