#pragma once
// The tables and operations a page can name in a database request, with the
// JSON names the pages use for them (matched exactly, case included).
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vx {

enum class RequestModel {
  PlatformId,
  EncryptionKeys,
  AppData,
  Pass,
  SharedPass,
  Directory,
  Ble,
  Settings,
  Auth,
};

enum class RequestPurpose {
  add,
  bulkadd,
  update,
  delete_,
  readbyid,
  readbyuid,
  readall,
  readfirst,
  readbyurl,
  readfirstthree,
  searchpass,
  urldetectedpass,
};

// Every value in declaration order.
inline constexpr std::array<RequestModel, 9> kAllRequestModels = {
    RequestModel::PlatformId, RequestModel::EncryptionKeys, RequestModel::AppData,
    RequestModel::Pass,       RequestModel::SharedPass,     RequestModel::Directory,
    RequestModel::Ble,        RequestModel::Settings,       RequestModel::Auth};
inline constexpr std::array<RequestPurpose, 12> kAllRequestPurposes = {
    RequestPurpose::add,        RequestPurpose::bulkadd,
    RequestPurpose::update,     RequestPurpose::delete_,
    RequestPurpose::readbyid,   RequestPurpose::readbyuid,
    RequestPurpose::readall,    RequestPurpose::readfirst,
    RequestPurpose::readbyurl,  RequestPurpose::readfirstthree,
    RequestPurpose::searchpass, RequestPurpose::urldetectedpass};

std::string_view request_model_name(RequestModel model);
std::string_view request_purpose_name(RequestPurpose purpose);
std::optional<RequestModel> request_model_from_name(std::string_view name);
std::optional<RequestPurpose> request_purpose_from_name(std::string_view name);

// The JSON string value of the name, ready to go into a reply object.
nlohmann::json model_to_string(RequestModel model);
nlohmann::json purpose_to_string(RequestPurpose purpose);

}  // namespace vx
