#pragma once

// The browser extension's messages, the JSON forms of the model and purpose
// names of the pages' database requests (the enumerations themselves belong
// to the request dispatcher), and the fingerprint key's answer to a check.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/structs/request_enums.hpp"  // RequestModel, RequestPurpose
#include "base/errors/app_error.hpp"
#include "base/errors/result.hpp"
#include "records/json_forms/enum_kind.hpp"
#include "records/json_forms/record_kind.hpp"

namespace vx {

// Tags of FrontMessage, in declaration order.
enum class FrontMessageTag {
  ExtensionRegister,
  AuthDataRequest,
  UrlDetected,
  UrlDetectedManual,
  CurrentTabInfo
};

// One message of the extension: "type" names the variant, "data" holds it.
struct FrontMessage {
  struct ExtensionRegister {
    std::optional<std::string> role;
    bool operator==(const ExtensionRegister&) const = default;
  };
  struct AuthDataRequest {
    std::string clientid;
    bool checkauth = false;
    bool operator==(const AuthDataRequest&) const = default;
  };
  struct UrlDetected {
    std::string clientid;
    std::string tabid;
    std::string weburl;
    bool operator==(const UrlDetected&) const = default;
  };
  struct UrlDetectedManual {
    std::string clientid;
    std::string tabid;
    std::string weburl;
    bool operator==(const UrlDetectedManual&) const = default;
  };
  struct CurrentTabInfo {
    std::string clientid;
    std::optional<std::string> tabid;
    std::optional<std::string> weburl;
    bool operator==(const CurrentTabInfo&) const = default;
  };

  // The alternatives are in the order of FrontMessageTag.
  std::variant<ExtensionRegister, AuthDataRequest, UrlDetected, UrlDetectedManual, CurrentTabInfo>
      value;

  FrontMessageTag tag() const { return static_cast<FrontMessageTag>(value.index()); }
  bool operator==(const FrontMessage&) const = default;
};

// The fingerprint key's answer to a check.
struct AuthResponse {
  bool authsuccess = false;
  std::optional<std::string> reason;
  std::string commandpurpose;
  std::optional<std::string> details;
  bool operator==(const AuthResponse&) const = default;
};

// FrontMessage from the text of one frame: an object with "type" and "data"
// in either order, or the array [tag, data]; only white space after it.
Result<FrontMessage, std::string> read_front_message_text(std::string_view text);
// A tag alone, from JSON text ("urldetected" or {"urldetected":null}).
Result<FrontMessageTag, std::string> deserialize_front_message_tag(std::string_view text);
// The data object of the variant `tag`, from JSON text.
Result<FrontMessage, std::string> deserialize_front_message_variant(FrontMessageTag tag,
                                                                    std::string_view text);
// The data object of the variant `tag`, from a value already in memory.
Result<FrontMessage, std::string> deserialize_front_message_content(FrontMessageTag tag,
                                                                    nlohmann::json data);
Result<FrontMessage::ExtensionRegister, std::string> read_extension_register_data(
    nlohmann::json data);
Result<FrontMessage::AuthDataRequest, std::string> read_auth_data_request_data(nlohmann::json data);
Result<FrontMessage::UrlDetected, std::string> read_url_detected_data(nlohmann::json data);
Result<FrontMessage::UrlDetectedManual, std::string> read_url_detected_manual_data(
    nlohmann::json data);
Result<FrontMessage::CurrentTabInfo, std::string> read_current_tab_info_data(nlohmann::json data);
std::string_view front_message_tag_name(FrontMessageTag tag);

// One model or purpose name from JSON text (a string, or {"name": null}).
Result<RequestModel, std::string> deserialize_request_model(std::string_view text);
Result<RequestPurpose, std::string> deserialize_request_purpose(std::string_view text);

// AuthResponse from JSON text.
Result<AuthResponse, std::string> deserialize_auth_response(std::string_view text);
Result<AuthResponse, std::string> read_auth_response_text(std::string_view text);
// The same, failing with the internal error "Failed to parse JSON: <text>".
AppResult<AuthResponse> parse_payload(std::string_view text);

}  // namespace vx

namespace vx::forms {

template <>
struct EnumTraits<FrontMessageTag> {
  static constexpr std::array<std::string_view, 5> names = {
      "extensionregister", "authdata", "urldetected", "urldetectedmanual", "currenttabinfo"};
};

template <>
struct EnumTraits<RequestModel> {
  static constexpr std::array<std::string_view, 9> names = {
      "PlatformId", "EncryptionKeys", "AppData", "Pass", "SharedPass", "Directory",
      "Ble",        "Settings",       "Auth"};
};

template <>
struct EnumTraits<RequestPurpose> {
  static constexpr std::array<std::string_view, 12> names = {
      "add",     "bulkadd",   "update",    "delete",         "readbyid",   "readbyuid",
      "readall", "readfirst", "readbyurl", "readfirstthree", "searchpass", "urldetectedpass"};
};

template <>
struct RecordTraits<FrontMessage::ExtensionRegister> {
  using R = FrontMessage::ExtensionRegister;
  static constexpr std::string_view name = "FrontMessage::ExtensionRegister";
  static constexpr std::string_view expectation = "struct variant FrontMessage::ExtensionRegister";
  static constexpr bool accepts_array = false;
  static constexpr auto fields = std::make_tuple(field("role", &R::role));
};

template <>
struct RecordTraits<FrontMessage::AuthDataRequest> {
  using R = FrontMessage::AuthDataRequest;
  static constexpr std::string_view name = "FrontMessage::AuthDataRequest";
  static constexpr std::string_view expectation = "struct variant FrontMessage::AuthDataRequest";
  static constexpr bool accepts_array = false;
  static constexpr auto fields =
      std::make_tuple(field("clientid", &R::clientid), field("checkauth", &R::checkauth));
};

template <>
struct RecordTraits<FrontMessage::UrlDetected> {
  using R = FrontMessage::UrlDetected;
  static constexpr std::string_view name = "FrontMessage::UrlDetected";
  static constexpr std::string_view expectation = "struct variant FrontMessage::UrlDetected";
  static constexpr bool accepts_array = false;
  static constexpr auto fields = std::make_tuple(
      field("clientid", &R::clientid), field("tabid", &R::tabid), field("weburl", &R::weburl));
};

template <>
struct RecordTraits<FrontMessage::UrlDetectedManual> {
  using R = FrontMessage::UrlDetectedManual;
  static constexpr std::string_view name = "FrontMessage::UrlDetectedManual";
  static constexpr std::string_view expectation = "struct variant FrontMessage::UrlDetectedManual";
  static constexpr bool accepts_array = false;
  static constexpr auto fields = std::make_tuple(
      field("clientid", &R::clientid), field("tabid", &R::tabid), field("weburl", &R::weburl));
};

template <>
struct RecordTraits<FrontMessage::CurrentTabInfo> {
  using R = FrontMessage::CurrentTabInfo;
  static constexpr std::string_view name = "FrontMessage::CurrentTabInfo";
  static constexpr std::string_view expectation = "struct variant FrontMessage::CurrentTabInfo";
  static constexpr bool accepts_array = false;
  static constexpr auto fields = std::make_tuple(
      field("clientid", &R::clientid), field("tabid", &R::tabid), field("weburl", &R::weburl));
};

template <>
struct RecordTraits<AuthResponse> {
  using R = AuthResponse;
  static constexpr std::string_view name = "AuthResponse";
  static constexpr auto fields =
      std::make_tuple(field("authsuccess", &R::authsuccess), field("reason", &R::reason),
                      field("commandpurpose", &R::commandpurpose), field("details", &R::details));
};

// The whole message (text reader only).
template <>
struct Codec<FrontMessage> {
  static TextResult<FrontMessage> from_text(JsonCursor& c);
};

}  // namespace vx::forms
