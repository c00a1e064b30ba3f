/*
 * Converts request models and purposes to their JSON names and back. The two switches hold the
 * spellings, and the reverse lookups scan the kAll arrays through those switches, so both
 * directions agree. A new enumerator needs a case, an array entry and a name in its EnumTraits
 * table.
 */
#include "records/structs/request_enums.hpp"

namespace vx {

std::string_view request_model_name(RequestModel model) {
  switch (model) {
    case RequestModel::PlatformId:
      return "PlatformId";
    case RequestModel::EncryptionKeys:
      return "EncryptionKeys";
    case RequestModel::AppData:
      return "AppData";
    case RequestModel::Pass:
      return "Pass";
    case RequestModel::SharedPass:
      return "SharedPass";
    case RequestModel::Directory:
      return "Directory";
    case RequestModel::Ble:
      return "Ble";
    case RequestModel::Settings:
      return "Settings";
    case RequestModel::Auth:
      return "Auth";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; each
  // enumerator returns above.
  return "Settings";
}

std::string_view request_purpose_name(RequestPurpose purpose) {
  switch (purpose) {
    case RequestPurpose::add:
      return "add";
    case RequestPurpose::bulkadd:
      return "bulkadd";
    case RequestPurpose::update:
      return "update";
    // The enumerator has an underscore because delete is a C++ keyword; the JSON name has none.
    case RequestPurpose::delete_:
      return "delete";
    case RequestPurpose::readbyid:
      return "readbyid";
    case RequestPurpose::readbyuid:
      return "readbyuid";
    case RequestPurpose::readall:
      return "readall";
    case RequestPurpose::readfirst:
      return "readfirst";
    case RequestPurpose::readbyurl:
      return "readbyurl";
    case RequestPurpose::readfirstthree:
      return "readfirstthree";
    case RequestPurpose::searchpass:
      return "searchpass";
    case RequestPurpose::urldetectedpass:
      return "urldetectedpass";
  }
  return "urldetectedpass";
}

std::optional<RequestModel> request_model_from_name(std::string_view name) {
  for (auto m : kAllRequestModels) {
    // Exact comparison: "Pass" is found, "pass" ends in nullopt.
    if (request_model_name(m) == name) return m;
  }
  return std::nullopt;
}

std::optional<RequestPurpose> request_purpose_from_name(std::string_view name) {
  for (auto p : kAllRequestPurposes) {
    // For "delete" the scan passes add, bulkadd and update, then matches the fourth entry.
    if (request_purpose_name(p) == name) return p;
  }
  return std::nullopt;
}

nlohmann::json model_to_string(RequestModel model) {
  // The std::string gives the JSON value its own copy of the name.
  return nlohmann::json(std::string(request_model_name(model)));
}

nlohmann::json purpose_to_string(RequestPurpose purpose) {
  return nlohmann::json(std::string(request_purpose_name(purpose)));
}

}  // namespace vx
