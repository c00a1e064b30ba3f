// A page command's arguments as the bridge hands them over (any JSON value,
// nested as deep as the page likes): every command's request reader answers
// its request or the argument-error text, never a crash.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "commands/command_requests.hpp"
#include "records/json_forms/forms.hpp"

namespace {

template <class... R>
void read_all(const nlohmann::json& args) {
  (static_cast<void>(vx::commands::read_request<R>(args, "c")), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded()) return 0;
  using namespace vx;
  using namespace vx::commands;
  for (const char* key : {"k", "mobileno", "options", "data", "args"}) {
    (void)forms::arg_from_command<std::int32_t>(args, "c", key);
    (void)forms::arg_from_command<std::uint32_t>(args, "c", key);
    (void)forms::arg_from_command<nlohmann::json>(args, "c", key);
  }
  read_all<LoggerFrontRequest, ToggleAutostartRequest, UpdateSettingsRequest,
           NetworkOperationRequest, DatabaseOperationsRequest, FaviconRequest, NotificationRequest,
           MobileNoRequest, PhoneAuthCheckRequest, OtpVerifyRequest, UserAuthRequest,
           UpdateAuthDoneRequest, AddCredentialRequest, EditCredentialRequest, UidRequest,
           TempShareRequest, SaveShareRequest, ShareDetailsRequest, SaveDirectoryRequest,
           DeviceFingerprintsRequest, AddFingerprintRequest, DeleteFingerprintRequest,
           EnrollRequest, DeleteFingerAuthRequest, SimulateTypingRequest, SetUtilityStateRequest,
           InitiateAutofillRequest, PersonalInfoRequest, OpenFormWindowRequest,
           LaunchWebviewRequest, TriggerAutofillRequest>(args);
  return 0;
}
