/*
 * Binds the generic JSON writers and readers to the database row types. Functions ending in
 * to_value build a JSON value that can be placed in a larger reply, while those ending in to_json
 * produce finished text. Both kinds take their keys from the RecordTraits in the header. Only the
 * settings record is also read back, either from a bare value or from a command's arguments.
 */
#include "records/structs/db_rows_json.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

using forms::write_text;
using forms::write_value;

nlohmann::json ble_row_to_value(const Ble& row) { return write_value(row); }
nlohmann::json pass_row_to_value(const Pass& row) { return write_value(row); }
nlohmann::json pass_list_to_value(const std::vector<Pass>& rows) { return write_value(rows); }
nlohmann::json shared_pass_row_to_value(const SharedPass& row) { return write_value(row); }
nlohmann::json shared_pass_list_to_value(const std::vector<SharedPass>& rows) {
  return write_value(rows);
}
nlohmann::json app_data_row_to_value(const AppData& row) { return write_value(row); }
nlohmann::json directory_row_to_value(const Directory& row) { return write_value(row); }
nlohmann::json directory_list_to_value(const std::vector<Directory>& rows) {
  return write_value(rows);
}
nlohmann::json platform_id_row_to_value(const PlatformId& row) { return write_value(row); }
nlohmann::json encryption_keys_row_to_value(const EncryptionKeys& row) { return write_value(row); }
nlohmann::json auth_settings_row_to_value(const AuthSettings& row) { return write_value(row); }
// The elements are already JSON values, so no RecordTraits is involved.
nlohmann::json value_list_to_value(const std::vector<nlohmann::json>& values) {
  return write_value(values);
}

std::string app_data_row_to_json(const AppData& row) { return write_text(row); }
// Overload resolution picks this form only for an optional; a plain AppData matches the reference
// overload exactly, without a conversion.
std::string app_data_row_to_json(const std::optional<AppData>& row) { return write_text(row); }
std::string directory_row_to_json(const Directory& row) { return write_text(row); }
std::string directory_list_to_json(const std::vector<Directory>& rows) { return write_text(rows); }
std::string app_settings_to_json(const AppSettings& settings) { return write_text(settings); }

// The value is taken by copy or move and then handed on, so the caller's own object changes only
// if it was moved in.
Result<AppSettings, std::string> app_settings_from_value(nlohmann::json value) {
  return forms::read_value<AppSettings>(std::move(value));
}

// The two strings name the command and the argument to look up in args; they must match what the
// page sends.
Result<AppSettings, std::string> app_settings_from_command(const nlohmann::json& args) {
  return forms::arg_from_command<AppSettings>(args, "updatesettings", "appSettings");
}

}  // namespace vx
