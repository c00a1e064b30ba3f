/*
 * Gives each request data record a plain function over the forms::read_value template, so a caller
 * needs only the header. Each function takes the JSON by value and moves it on into the reader.
 * The template argument picks the record's field table, and with it the keys that are read. A
 * failure comes back as the reader's own error string, unchanged.
 */
#include "records/structs/request_data.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

using forms::read_value;

Result<PassData, std::string> pass_data_from_value(nlohmann::json value) {
  return read_value<PassData>(std::move(value));
}
// Entries use the same PassData field table as the single form. There is one Result for the whole
// list, so a failure leaves no partial list to use.
Result<std::vector<PassData>, std::string> pass_data_list_from_value(nlohmann::json value) {
  return read_value<std::vector<PassData>>(std::move(value));
}
Result<AppDataData, std::string> app_data_data_from_value(nlohmann::json value) {
  return read_value<AppDataData>(std::move(value));
}
Result<DirectoryData, std::string> directory_data_from_value(nlohmann::json value) {
  return read_value<DirectoryData>(std::move(value));
}
Result<BleData, std::string> ble_data_from_value(nlohmann::json value) {
  return read_value<BleData>(std::move(value));
}
Result<EncryptionKeyData, std::string> encryption_key_data_from_value(nlohmann::json value) {
  return read_value<EncryptionKeyData>(std::move(value));
}
Result<PlatformIdData, std::string> platform_id_data_from_value(nlohmann::json value) {
  return read_value<PlatformIdData>(std::move(value));
}
Result<AuthSettingsData, std::string> auth_settings_data_from_value(nlohmann::json value) {
  return read_value<AuthSettingsData>(std::move(value));
}
Result<AppDataDataMobile, std::string> app_data_data_mobile_from_value(nlohmann::json value) {
  return read_value<AppDataDataMobile>(std::move(value));
}
Result<PassDataUid, std::string> pass_data_uid_from_value(nlohmann::json value) {
  return read_value<PassDataUid>(std::move(value));
}
Result<PassDataUrl, std::string> pass_data_url_from_value(nlohmann::json value) {
  return read_value<PassDataUrl>(std::move(value));
}
Result<PassSearch, std::string> pass_search_from_value(nlohmann::json value) {
  return read_value<PassSearch>(std::move(value));
}

}  // namespace vx
