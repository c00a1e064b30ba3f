/*
 * Declares how database rows become JSON and how settings come back from it. The row structs stay
 * free of JSON in their own header; the RecordTraits at the end of this one attach the keys, and
 * the functions declared in between apply them. Rows bound for a larger reply go through the value
 * writers, and rows that are themselves an answer go through the text writers. A new column needs
 * a struct member and an entry in the matching fields tuple, or it will be missing from the JSON.
 */
#pragma once

// JSON forms of the database rows: value writers for the replies of the
// pages' database requests, text writers for command answers, and the
// reader of the settings record.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/result.hpp"
#include "records/json_forms/record_kind.hpp"
#include "records/structs/db_rows.hpp"

namespace vx {

// Returns an object that owns its data, so the row may be changed or destroyed afterwards.
nlohmann::json ble_row_to_value(const Ble& row);
nlohmann::json pass_row_to_value(const Pass& row);
// Takes the whole list at once and gives a single JSON value, with one element for each row.
nlohmann::json pass_list_to_value(const std::vector<Pass>& rows);
nlohmann::json shared_pass_row_to_value(const SharedPass& row);
nlohmann::json shared_pass_list_to_value(const std::vector<SharedPass>& rows);
nlohmann::json app_data_row_to_value(const AppData& row);
nlohmann::json directory_row_to_value(const Directory& row);
nlohmann::json directory_list_to_value(const std::vector<Directory>& rows);
nlohmann::json platform_id_row_to_value(const PlatformId& row);
nlohmann::json encryption_keys_row_to_value(const EncryptionKeys& row);
nlohmann::json auth_settings_row_to_value(const AuthSettings& row);
// A JSON array holding copies of the values, in order.
nlohmann::json value_list_to_value(const std::vector<nlohmann::json>& values);

// Compact text, fields in declaration order.
std::string app_data_row_to_json(const AppData& row);
// An absent row is written as "null".
std::string app_data_row_to_json(const std::optional<AppData>& row);
std::string directory_row_to_json(const Directory& row);
std::string directory_list_to_json(const std::vector<Directory>& rows);
// Its keys are the ones app_settings_from_value looks up, as both use the same RecordTraits.
std::string app_settings_to_json(const AppSettings& settings);

// Object (any member order, unknown keys ignored) or array of six elements.
Result<AppSettings, std::string> app_settings_from_value(nlohmann::json value);
// Argument "appSettings" of the page command `updatesettings`.
Result<AppSettings, std::string> app_settings_from_command(const nlohmann::json& args);

}  // namespace vx

namespace vx::forms {

template <>
struct RecordTraits<Ble> {
  static constexpr std::string_view name = "Ble";
  // The id is written along with the rest, so database row ids reach whoever receives the JSON.
  static constexpr auto fields =
      std::make_tuple(field("id", &Ble::id), field("mobileno", &Ble::mobileno),
                      field("isble", &Ble::isble), field("bleid", &Ble::bleid));
};

template <>
struct RecordTraits<Pass> {
  static constexpr std::string_view name = "Pass";
  static constexpr auto fields = std::make_tuple(
      field("id", &Pass::id), field("uid", &Pass::uid), field("name", &Pass::name),
      field("url", &Pass::url), field("onlyble", &Pass::onlyble), field("data", &Pass::data),
      field("passtype", &Pass::passtype), field("passperiod", &Pass::passperiod));
};

// SharedPass has the same columns as Pass but is a distinct type, so it needs its own
// specialization. A key changed in one list must be changed in the other if the two forms are to
// stay alike.
template <>
struct RecordTraits<SharedPass> {
  static constexpr std::string_view name = "SharedPass";
  static constexpr auto fields = std::make_tuple(
      field("id", &SharedPass::id), field("uid", &SharedPass::uid),
      field("name", &SharedPass::name), field("url", &SharedPass::url),
      field("onlyble", &SharedPass::onlyble), field("data", &SharedPass::data),
      field("passtype", &SharedPass::passtype), field("passperiod", &SharedPass::passperiod));
};

template <>
struct RecordTraits<AppData> {
  static constexpr std::string_view name = "AppData";
  // The members salt, token and pass are optional strings, and pass has no connection with the
  // Pass record. All three are in the list, so the JSON of this row includes them when they are
  // set.
  static constexpr auto fields = std::make_tuple(
      field("id", &AppData::id), field("mobileno", &AppData::mobileno),
      field("salt", &AppData::salt), field("isotpsent", &AppData::isotpsent),
      field("isotpverified", &AppData::isotpverified), field("isnewuser", &AppData::isnewuser),
      field("isshowwelcome", &AppData::isshowwelcome), field("token", &AppData::token),
      field("pass", &AppData::pass));
};

template <>
struct RecordTraits<Directory> {
  static constexpr std::string_view name = "Directory";
  static constexpr auto fields =
      std::make_tuple(field("id", &Directory::id), field("dataid", &Directory::dataid),
                      field("mobileno", &Directory::mobileno), field("name", &Directory::name),
                      field("email", &Directory::email));
};

template <>
struct RecordTraits<PlatformId> {
  static constexpr std::string_view name = "PlatformId";
  static constexpr auto fields =
      std::make_tuple(field("id", &PlatformId::id), field("platform_id", &PlatformId::platform_id));
};

template <>
struct RecordTraits<EncryptionKeys> {
  static constexpr std::string_view name = "EncryptionKeys";
  static constexpr auto fields =
      std::make_tuple(field("id", &EncryptionKeys::id), field("key", &EncryptionKeys::key));
};

// The only row here without an id, and both of its members are optional: either timestamp can be
// absent independently of the other.
template <>
struct RecordTraits<AuthSettings> {
  static constexpr std::string_view name = "AuthSettings";
  static constexpr auto fields =
      std::make_tuple(field("mkey_auth_timestamp", &AuthSettings::mkey_auth_timestamp),
                      field("ble_auth_timestamp", &AuthSettings::ble_auth_timestamp));
};

template <>
struct RecordTraits<AppSettings> {
  static constexpr std::string_view name = "AppSettings";
  // The position matters as well as the key, because settings may arrive as an array: element 0 is
  // id, 1 systemstart, 2 autodeviceconnect, 3 maxauthtime, 4 main_window_hidden and 5
  // utility_window_hidden. Swapping entries 1 and 2 would exchange two bools without an error.
  // Adding an entry changes the expected length of six.
  static constexpr auto fields = std::make_tuple(
      field("id", &AppSettings::id), field("systemstart", &AppSettings::systemstart),
      field("autodeviceconnect", &AppSettings::autodeviceconnect),
      field("maxauthtime", &AppSettings::maxauthtime),
      field("main_window_hidden", &AppSettings::main_window_hidden),
      field("utility_window_hidden", &AppSettings::utility_window_hidden));
};

}  // namespace vx::forms
