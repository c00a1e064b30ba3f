/*
 * Adapts page commands to the back-end flows. A typical body reads its named text arguments,
 * rejects the call on the first bad one, awaits the matching flow and turns its Result into a JSON
 * answer. The two utility state commands work on a mutex-guarded shared record instead.
 * bind_login_hooks gives the login flows the functions they call back into.
 */
#include "front_commands/backend_commands.hpp"

#include "api_db_processing/credentials_processing/credentials_commands.hpp"
#include "api_db_processing/login_processing/login_commands.hpp"
#include "bluetooth/bluetooth_background_process/device_commands.hpp"
#include "front_commands/command_args.hpp"
#include "front_commands/device_link_commands.hpp"
#include "utils/common/app_handle.hpp"
#include "utils/common/app_log.hpp"
#include "utils/common/page_events.hpp"
#include "utils/common/shared_state.hpp"
#include "utils/json_forms/forms.hpp"
#include "utils/structs/db_rows_json.hpp"
#include "utils/structs/utility_state.hpp"

namespace vx::commands {
namespace {

// A flow's record written by its own JSON writer, or its ApiError.
template <class T>
CommandAnswer answer_record(Result<T, ApiError> r) {
  // A flow's failure rejects with the JSON form of the ApiError, whereas an argument failure
  // rejects with a plain text.
  if (!r) return reject_with(r.error().to_value());
  return forms::write_value(*r);
}

// The text arguments of a command, read in order; the first failure wins.
struct TextArgs {
  // The value at index i belongs to the i-th key asked for.
  std::vector<std::string> values;
  std::optional<std::string> failure;
};
TextArgs texts(const CommandCall& call, std::initializer_list<const char*> keys) {
  TextArgs out;
  for (const char* key : keys) {
    auto v = read_text_arg(call.args, call.command, key);
    if (!v) {
      // Stopping here leaves values shorter than the key list, so a caller must test failure
      // before it indexes.
      out.failure = std::move(v).error();
      return out;
    }
    out.values.push_back(std::move(v).value());
  }
  return out;
}

// The hook needs something that can be awaited, so this is a coroutine although it only logs; the
// co_return is what makes it one.
Task<void> no_extension_detector() {
  app_log("browser extension detection is not available in this build yet", LogLevel::Warning,
          kSrcLib, __LINE__);
  co_return;
}

}  // namespace

// The hooks object is filled completely before it is handed over, and the device link hooks are
// bound from here too, so one call wires both sides.
void bind_login_hooks() {
  login::LoginHooks hooks;
  hooks.send_to_frontend = [](const std::string& event, const std::string& payload) {
    send_to_frontend(event, payload);
  };
  hooks.set_report_tag_mobileno = set_report_tag_mobileno;
  hooks.run_browser_extension_detection = no_extension_detector;
  hooks.reset_command_purpose = bluetooth::reset_command_purpose;
  login::set_login_hooks(std::move(hooks));
  login::install_auth_done_logout_hook();
  bind_device_link_hooks();
}

// A macro, because it declares a variable in the body that uses it and may end that coroutine with
// co_return, which a helper function could not do for its caller. It expects a parameter named
// call, and the use supplies the last semicolon. After it, every listed key has its value. Two
// uses in one body need two different names.
#define VX_READ_TEXTS(name, ...)          \
  auto name = texts(call, {__VA_ARGS__}); \
  if (name.failure) co_return reject_with(*name.failure)

Task<CommandAnswer> phonenextclick(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno");
  co_return answer_record(co_await login::phonenextclick(a.values[0]));
}

Task<CommandAnswer> initphoneauth(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno");
  co_return answer_record(co_await login::initphoneauth(a.values[0]));
}

Task<CommandAnswer> checkphoneauth(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "requestid");
  co_return answer_record(co_await login::checkphoneauth(a.values[0], a.values[1]));
}

Task<CommandAnswer> otpverify(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "otp");
  co_return answer_record(co_await login::otpverify(a.values[0], a.values[1]));
}

Task<CommandAnswer> userauth(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "pass");
  co_return answer_record(co_await login::userauth(a.values[0], a.values[1]));
}

// The argument is one record, not a set of texts. The only rejection written here is for a record
// that cannot be read; the flow's answer goes to the JSON writer as it is.
Task<CommandAnswer> updateauthdone(CommandCall call) {
  auto authdone = auth_done_struct_from_command(call.args);
  if (!authdone) co_return reject_with(std::move(authdone).error());
  co_return forms::write_value(co_await login::updateauthdone(std::move(authdone).value()));
}

Task<CommandAnswer> getauthdone(CommandCall /*call*/) {
  co_return forms::write_value(co_await login::getauthdone());
}

Task<CommandAnswer> checkauthappdata(CommandCall /*call*/) {
  co_return answer_record(co_await login::checkauthappdata());
}

// The flow's answer is returned directly, so it has to convert to CommandAnswer without the help
// of answer_record.
Task<CommandAnswer> resetauthprocess(CommandCall /*call*/) {
  co_return co_await login::resetauthprocess();
}

Task<CommandAnswer> getcredentials(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno");
  co_return answer_record(co_await credentials_processing::getcredentials(a.values[0]));
}

Task<CommandAnswer> addcredentials(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "credential");
  co_return answer_record(
      co_await credentials_processing::addcredentials(a.values[0], a.values[1]));
}

Task<CommandAnswer> editcredentials(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "uid", "credential");
  co_return answer_record(
      co_await credentials_processing::editcredentials(a.values[0], a.values[1], a.values[2]));
}

Task<CommandAnswer> deletecredentials(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "uid");
  co_return answer_record(
      co_await credentials_processing::deletecredentials(a.values[0], a.values[1]));
}

// The list sits between two groups of texts, and reading in three steps keeps the order of the
// command table, so the first bad argument decides the error. The indexes restart with b:
// b.values[0] is shareddate, the fourth argument, and b.values[3] is credentials, the seventh.
Task<CommandAnswer> addsharetempcredentials(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "credentialuid");
  auto shared = read_text_list_arg(call.args, call.command, "sharedusermobile");
  if (!shared) co_return reject_with(std::move(shared).error());
  VX_READ_TEXTS(b, "shareddate", "sharetype", "expiredate", "credentials");
  co_return answer_record(co_await credentials_processing::addsharetempcredentials(
      a.values[0], a.values[1], std::move(shared).value(), b.values[0], b.values[1], b.values[2],
      b.values[3]));
}

Task<CommandAnswer> addsharesavecredentials(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "credtempuid", "credentials");
  co_return answer_record(co_await credentials_processing::addsharesavecredentials(
      a.values[0], a.values[1], a.values[2]));
}

Task<CommandAnswer> getsharedetailscredentials(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "credentialuid");
  co_return answer_record(
      co_await credentials_processing::getsharedetailscredentials(a.values[0], a.values[1]));
}

Task<CommandAnswer> getsharedetailscredentialsuser(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno");
  co_return answer_record(
      co_await credentials_processing::getsharedetailscredentialsuser(a.values[0]));
}

Task<CommandAnswer> deletesharecredentials(CommandCall call) {
  VX_READ_TEXTS(a, "mobileno", "uid");
  co_return answer_record(
      co_await credentials_processing::deletesharecredentials(a.values[0], a.values[1]));
}

Task<CommandAnswer> getdirectory(CommandCall /*call*/) {
  co_return answer_record(co_await directory_processing::getdirectory());
}

// The number comes second here: values[0] is directorystring and values[1] is mobileno, the
// reverse of the credential commands, which take the number first.
Task<CommandAnswer> savedirectory(CommandCall call) {
  VX_READ_TEXTS(a, "directorystring", "mobileno");
  co_return answer_record(co_await directory_processing::savedirectory(a.values[0], a.values[1]));
}

Task<CommandAnswer> readdirectory(CommandCall /*call*/) {
  co_return answer_record(co_await directory_processing::readdirectory());
}

Task<CommandAnswer> get_utility_state(CommandCall call) {
  // A call without its own state falls back to the application's. set_utility_state chooses in the
  // same way, so both reach the same record.
  auto state = call.state ? call.state : app_shared_state();
  UtilityState copy;
  {
    // The lock covers only the copy; the login snapshot, the writing and the parsing all work on
    // the copy without holding the mutex.
    std::lock_guard lock(state->mutex);
    copy = state->state;
  }
  // The login flows' value replaces the authdone held in the shared state, so one stored through
  // set_utility_state is not what this command answers.
  copy.authdone = login::auth_done_snapshot();
  // The writer gives text, which is parsed again so that the page receives a JSON value and not a
  // string.
  co_return nlohmann::json::parse(serialize_utility_state(copy));
}

Task<CommandAnswer> set_utility_state(CommandCall call) {
  auto next = utility_state_from_command(call.args);
  if (!next) co_return reject_with(std::move(next).error());
  auto state = call.state ? call.state : app_shared_state();
  // The text is made before the record is moved into the shared state, so the event below carries
  // what this call stored.
  std::string text = serialize_utility_state(*next);
  {
    std::lock_guard lock(state->mutex);
    state->state = std::move(next).value();
  }
  // Sent after the lock is released, so a handler that reads the state does not meet a mutex still
  // held by this call.
  send_to_frontend("utility_state_updated", text);
  co_return answer_null();
}

#undef VX_READ_TEXTS

}  // namespace vx::commands
