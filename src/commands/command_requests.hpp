/*
 * Declares, for each request, the typed members and the page keys they are read from. read_request
 * default-constructs the object, walks the tuple from fields() from left to right and stops at the
 * first key that does not read; shapes_of walks the same tuple to describe the arguments in
 * TypeScript. The tuple is therefore the contract with the pages: its key strings must match what
 * they send, and its order decides which error is reported. A member left out of the tuple would
 * keep its default without any error.
 */
#pragma once
// The request object of every page command that takes arguments: what the
// command table reads before the body runs, in reading order.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "commands/command_request.hpp"
#include "records/structs/app_state.hpp"
#include "records/structs/db_rows_json.hpp"
#include "records/structs/log_message.hpp"
#include "records/structs/utility_state.hpp"

namespace vx::commands {

// The page sends the whole log record under the key "options", not "message", so an argument error
// names "options".
struct LoggerFrontRequest {
  LogMessage message;
  static auto fields() { return std::tuple{arg("options", &LoggerFrontRequest::message)}; }
};

struct ToggleAutostartRequest {
  // The false is only a starting value: a missing "start" rejects the call, so the body never
  // takes an absent key for a request to turn autostart off.
  bool start = false;
  static auto fields() { return std::tuple{arg("start", &ToggleAutostartRequest::start)}; }
};

struct UpdateSettingsRequest {
  AppSettings settings;
  // The page key is "appSettings" although the member is settings; renaming the member leaves the
  // page's contract unchanged, renaming the key breaks it.
  static auto fields() { return std::tuple{arg("appSettings", &UpdateSettingsRequest::settings)}; }
};

struct NetworkOperationRequest {
  std::string url;
  std::string payload;
  std::string extension_id;
  // The one optional argument among these requests. Its page type comes out as "string | null"
  // with the key marked as one that may be left out, so a body must handle an empty token.
  std::optional<std::string> token;
  static auto fields() {
    return std::tuple{arg("url", &NetworkOperationRequest::url),
                      arg("payload", &NetworkOperationRequest::payload),
                      arg("extensionId", &NetworkOperationRequest::extension_id),
                      arg("token", &NetworkOperationRequest::token)};
  }
};

struct DatabaseOperationsRequest {
  // Read as plain text: JSON held inside the string is not checked at this stage, so malformed
  // content gets past the argument reading.
  std::string requestjson;
  static auto fields() {
    return std::tuple{arg("requestjson", &DatabaseOperationsRequest::requestjson)};
  }
};

struct FaviconRequest {
  std::string domain;
  static auto fields() { return std::tuple{arg("domain", &FaviconRequest::domain)}; }
};

struct NotificationRequest {
  std::string msg;
  static auto fields() { return std::tuple{arg("msg", &NotificationRequest::msg)}; }
};

// Shared by phonenextclick, initphoneauth, getcredentials and getsharedetailscredentialsuser; a
// key added here becomes an argument of all four.
struct MobileNoRequest {
  std::string mobileno;
  static auto fields() { return std::tuple{arg("mobileno", &MobileNoRequest::mobileno)}; }
};

struct PhoneAuthCheckRequest {
  std::string mobileno;
  std::string requestid;
  static auto fields() {
    // If a page sends neither key, only "mobileno" is reported, because reading stops at the first
    // failure.
    return std::tuple{arg("mobileno", &PhoneAuthCheckRequest::mobileno),
                      arg("requestid", &PhoneAuthCheckRequest::requestid)};
  }
};

struct OtpVerifyRequest {
  std::string mobileno;
  std::string otp;
  static auto fields() {
    return std::tuple{arg("mobileno", &OtpVerifyRequest::mobileno),
                      arg("otp", &OtpVerifyRequest::otp)};
  }
};

struct UserAuthRequest {
  std::string mobileno;
  std::string pass;
  static auto fields() {
    return std::tuple{arg("mobileno", &UserAuthRequest::mobileno),
                      arg("pass", &UserAuthRequest::pass)};
  }
};

struct UpdateAuthDoneRequest {
  // A structured argument: the page passes an object under "authdone", and a failure inside it is
  // reported against that one key.
  AuthDoneStruct authdone;
  static auto fields() { return std::tuple{arg("authdone", &UpdateAuthDoneRequest::authdone)}; }
};

struct AddCredentialRequest {
  std::string mobileno;
  std::string credential;
  static auto fields() {
    return std::tuple{arg("mobileno", &AddCredentialRequest::mobileno),
                      arg("credential", &AddCredentialRequest::credential)};
  }
};

// Differs from AddCredentialRequest by the uid, which is read before the credential, so a missing
// uid is reported first.
struct EditCredentialRequest {
  std::string mobileno;
  std::string uid;
  std::string credential;
  static auto fields() {
    return std::tuple{arg("mobileno", &EditCredentialRequest::mobileno),
                      arg("uid", &EditCredentialRequest::uid),
                      arg("credential", &EditCredentialRequest::credential)};
  }
};

// Serves both deletecredentials and deletesharecredentials, so the uid names a credential in one
// and a share in the other; the request itself cannot tell which.
struct UidRequest {
  std::string mobileno;
  std::string uid;
  static auto fields() {
    return std::tuple{arg("mobileno", &UidRequest::mobileno), arg("uid", &UidRequest::uid)};
  }
};

struct TempShareRequest {
  std::string mobileno;
  std::string credentialuid;
  // The only list among the requests: a page passes an array even for one recipient. page_type
  // turns the item type "string" into "string[]", with no brackets because the item has no space
  // in it.
  std::vector<std::string> sharedusermobile;
  // The dates are kept as text, so their format is not checked when the arguments are read.
  std::string shareddate;
  std::string sharetype;
  std::string expiredate;
  std::string credentials;
  static auto fields() {
    return std::tuple{arg("mobileno", &TempShareRequest::mobileno),
                      arg("credentialuid", &TempShareRequest::credentialuid),
                      arg("sharedusermobile", &TempShareRequest::sharedusermobile),
                      arg("shareddate", &TempShareRequest::shareddate),
                      arg("sharetype", &TempShareRequest::sharetype),
                      arg("expiredate", &TempShareRequest::expiredate),
                      arg("credentials", &TempShareRequest::credentials)};
  }
};

struct SaveShareRequest {
  std::string mobileno;
  // Not the same key as credentialuid in TempShareRequest and ShareDetailsRequest; the pages must
  // send "credtempuid" here.
  std::string credtempuid;
  std::string credentials;
  static auto fields() {
    return std::tuple{arg("mobileno", &SaveShareRequest::mobileno),
                      arg("credtempuid", &SaveShareRequest::credtempuid),
                      arg("credentials", &SaveShareRequest::credentials)};
  }
};

struct ShareDetailsRequest {
  std::string mobileno;
  std::string credentialuid;
  static auto fields() {
    return std::tuple{arg("mobileno", &ShareDetailsRequest::mobileno),
                      arg("credentialuid", &ShareDetailsRequest::credentialuid)};
  }
};

// The directory text is read before the phone number, so with both missing the error names
// "directorystring".
struct SaveDirectoryRequest {
  std::string directorystring;
  std::string mobileno;
  static auto fields() {
    return std::tuple{arg("directorystring", &SaveDirectoryRequest::directorystring),
                      arg("mobileno", &SaveDirectoryRequest::mobileno)};
  }
};

struct DeviceFingerprintsRequest {
  std::string mobileno;
  std::string deviceid;
  static auto fields() {
    return std::tuple{arg("mobileno", &DeviceFingerprintsRequest::mobileno),
                      arg("deviceid", &DeviceFingerprintsRequest::deviceid)};
  }
};

struct AddFingerprintRequest {
  std::string mobileno;
  std::string deviceid;
  // The slot's name and the fingerprint's id are separate strings, while DeleteFingerprintRequest
  // takes a slot id; the three keys are not interchangeable.
  std::string fingerprintslotname;
  std::string fingerprintid;
  static auto fields() {
    return std::tuple{arg("mobileno", &AddFingerprintRequest::mobileno),
                      arg("deviceid", &AddFingerprintRequest::deviceid),
                      arg("fingerprintslotname", &AddFingerprintRequest::fingerprintslotname),
                      arg("fingerprintid", &AddFingerprintRequest::fingerprintid)};
  }
};

struct DeleteFingerprintRequest {
  std::string mobileno;
  std::string deviceid;
  std::string fingerprintslotid;
  static auto fields() {
    return std::tuple{arg("mobileno", &DeleteFingerprintRequest::mobileno),
                      arg("deviceid", &DeleteFingerprintRequest::deviceid),
                      arg("fingerprintslotid", &DeleteFingerprintRequest::fingerprintslotid)};
  }
};

struct EnrollRequest {
  std::string fingertoenroll;
  static auto fields() { return std::tuple{arg("fingertoenroll", &EnrollRequest::fingertoenroll)}; }
};

struct DeleteFingerAuthRequest {
  // Deletion takes a whole SingleFingerPrint object, whereas EnrollRequest passes the finger as a
  // plain string.
  SingleFingerPrint fingertodelete;
  static auto fields() {
    return std::tuple{arg("fingertodelete", &DeleteFingerAuthRequest::fingertodelete)};
  }
};

struct SimulateTypingRequest {
  std::string texttowrite;
  static auto fields() {
    return std::tuple{arg("texttowrite", &SimulateTypingRequest::texttowrite)};
  }
};

struct SetUtilityStateRequest {
  UtilityState new_state;
  // The page key is "newState" in camel case; the lookup uses this string and not the member's
  // name.
  static auto fields() { return std::tuple{arg("newState", &SetUtilityStateRequest::new_state)}; }
};

struct InitiateAutofillRequest {
  std::string datfromfront;
  std::string clientid;
  static auto fields() {
    return std::tuple{arg("datfromfront", &InitiateAutofillRequest::datfromfront),
                      arg("clientid", &InitiateAutofillRequest::clientid)};
  }
};

struct PersonalInfoRequest {
  // The JSON travels as one string, so the page has to serialise it first; passing an object would
  // not match the string type.
  std::string personalinfojson;
  static auto fields() {
    return std::tuple{arg("personalinfojson", &PersonalInfoRequest::personalinfojson)};
  }
};

struct OpenFormWindowRequest {
  // Typed rather than a free string, so a value that does not read as a
  // UtilityButtonMenuItemAction rejects the call before the body runs.
  UtilityButtonMenuItemAction windowtoopen;
  static auto fields() {
    return std::tuple{arg("windowtoopen", &OpenFormWindowRequest::windowtoopen)};
  }
};

struct LaunchWebviewRequest {
  std::string passes_json;
  std::string url;
  static auto fields() {
    return std::tuple{arg("passesJson", &LaunchWebviewRequest::passes_json),
                      arg("url", &LaunchWebviewRequest::url)};
  }
};

struct TriggerChromeAutofillRequest {
  // The three page keys mix styles: "instanceId" and "credData" are camel case, "passtype" is all
  // lower case.
  std::string instance_id;
  std::string cred_data;
  std::string passtype;
  static auto fields() {
    return std::tuple{arg("instanceId", &TriggerChromeAutofillRequest::instance_id),
                      arg("credData", &TriggerChromeAutofillRequest::cred_data),
                      arg("passtype", &TriggerChromeAutofillRequest::passtype)};
  }
};

// Has no instance id, unlike TriggerChromeAutofillRequest, and its data key is "credentialData",
// not "credData".
struct TriggerAutofillRequest {
  std::string credential_data;
  std::string passtype;
  static auto fields() {
    return std::tuple{arg("credentialData", &TriggerAutofillRequest::credential_data),
                      arg("passtype", &TriggerAutofillRequest::passtype)};
  }
};

}  // namespace vx::commands
