/*
 * Holds the registry of page commands and the argument check driven by it. The table is built
 * once, on first use. find_command searches an index whose keys and pointers refer into that
 * table, and check_args walks an entry's arguments with the reader that fits each kind. An entry
 * carries either a body that answers at once or a task body; the commands that are not built share
 * one task body.
 */
#include "front_commands/command_table.hpp"

#include <unordered_map>

#include "front_commands/backend_commands.hpp"
#include "front_commands/command_args.hpp"
#include "front_commands/device_link_commands.hpp"
#include "front_commands/general_commands.hpp"
#include "front_commands/record_args.hpp"
#include "front_commands/settings_commands.hpp"
#include "utils/errors/app_error.hpp"

namespace vx::commands {
namespace {

// These short names keep the rows of the table readable. Record has none, because such an argument
// also needs a reader and goes through the helper below.
constexpr ArgKind T = ArgKind::Text;
constexpr ArgKind OT = ArgKind::OptionalText;
constexpr ArgKind TL = ArgKind::TextList;
constexpr ArgKind B = ArgKind::Boolean;

// Sets the kind and the reader together. check_args calls the reader without a null test, so a
// Record entry must have one.
ArgEntry record(const char* key, RecordReader reader) { return {key, ArgKind::Record, reader}; }

// Fills now and leaves task null, while the next helper does the reverse, so the pointer that is
// set tells how the command is to be started.
CommandEntry now(const char* name, std::vector<ArgEntry> args, NowBody body) {
  return {name, std::move(args), body, nullptr, true};
}
CommandEntry task(const char* name, std::vector<ArgEntry> args, TaskBody body) {
  return {name, std::move(args), nullptr, body, true};
}
// Its subsystem is not in this build: the arguments are still read first.
CommandEntry later(const char* name, std::vector<ArgEntry> args = {}) {
  // The task pointer is set although built is false, so such an entry can be started like any
  // other task.
  return {name, std::move(args), nullptr, not_available, false};
}

// The order of the arguments in a row decides which error is reported: an otpverify call that
// lacks both keys is rejected for mobileno. The keys must be spelled as the body reads them, case
// included, because the body reads the same arguments again. A command without a row here is not
// found by find_command.
std::vector<CommandEntry> make_table() {
  return {
      now("loggerfront", {record("options", read_log_message_arg)}, loggerfront),
      now("getsystemmemory", {}, getsystemmemory),
      now("toggleautostart", {{"start", B}}, toggleautostart),
      task("getsettings", {}, getsettings),
      task("updatesettings", {record("appSettings", read_app_settings_arg)}, updatesettings),
      task("performnetworkoperation",
           {{"url", T}, {"payload", T}, {"extensionId", T}, {"token", OT}},
           performnetworkoperation),
      task("handledatabaseoperations", {{"requestjson", T}}, handledatabaseoperations),
      task("fetchfavicon", {{"domain", T}}, fetchfavicon),
      task("senddesktopnotificationfrontrequest", {{"msg", T}},
           senddesktopnotificationfrontrequest),
      task("exportlogs", {}, exportlogs),
      task("phonenextclick", {{"mobileno", T}}, phonenextclick),
      task("initphoneauth", {{"mobileno", T}}, initphoneauth),
      task("checkphoneauth", {{"mobileno", T}, {"requestid", T}}, checkphoneauth),
      task("otpverify", {{"mobileno", T}, {"otp", T}}, otpverify),
      task("userauth", {{"mobileno", T}, {"pass", T}}, userauth),
      task("updateauthdone", {record("authdone", read_auth_done_struct_arg)}, updateauthdone),
      task("getauthdone", {}, getauthdone),
      task("checkauthappdata", {}, checkauthappdata),
      task("resetauthprocess", {}, resetauthprocess),
      task("startinitprocess", {}, startinitprocess),
      task("logout_frontend", {}, logout_frontend),
      task("getcredentials", {{"mobileno", T}}, getcredentials),
      task("addcredentials", {{"mobileno", T}, {"credential", T}}, addcredentials),
      task("editcredentials", {{"mobileno", T}, {"uid", T}, {"credential", T}}, editcredentials),
      task("deletecredentials", {{"mobileno", T}, {"uid", T}}, deletecredentials),
      task("addsharetempcredentials",
           {{"mobileno", T},
            {"credentialuid", T},
            {"sharedusermobile", TL},
            {"shareddate", T},
            {"sharetype", T},
            {"expiredate", T},
            {"credentials", T}},
           addsharetempcredentials),
      task("addsharesavecredentials", {{"mobileno", T}, {"credtempuid", T}, {"credentials", T}},
           addsharesavecredentials),
      task("getsharedetailscredentials", {{"mobileno", T}, {"credentialuid", T}},
           getsharedetailscredentials),
      task("getsharedetailscredentialsuser", {{"mobileno", T}}, getsharedetailscredentialsuser),
      task("deletesharecredentials", {{"mobileno", T}, {"uid", T}}, deletesharecredentials),
      task("getdirectory", {}, getdirectory),
      task("savedirectory", {{"directorystring", T}, {"mobileno", T}}, savedirectory),
      task("readdirectory", {}, readdirectory),
      task("getbledevice", {{"mobileno", T}}, getbledevice),
      task("isbleconnected", {}, isbleconnected),
      task("connecttodevice", {}, connecttodevice),
      task("disconnectthedevice", {}, disconnectthedevice),
      task("getuserfingerprint", {{"mobileno", T}, {"deviceid", T}}, getuserfingerprint),
      task("adduserfingerprint",
           {{"mobileno", T}, {"deviceid", T}, {"fingerprintslotname", T}, {"fingerprintid", T}},
           adduserfingerprint),
      task("deleteuserfingerprint", {{"mobileno", T}, {"deviceid", T}, {"fingerprintslotid", T}},
           deleteuserfingerprint),
      task("startenrollprocess", {{"fingertoenroll", T}}, startenrollprocess),
      task("passviewauthcommand", {}, passviewauthcommand),
      task("deletefingerauthcommand", {record("fingertodelete", read_single_finger_print_arg)},
           deletefingerauthcommand),
      task("resetdeleteprocess", {}, resetdeleteprocess),
      later("simulatetyping", {{"texttowrite", T}}),
      task("get_utility_state", {}, get_utility_state),
      task("set_utility_state", {record("newState", read_utility_state_arg)}, set_utility_state),
      later("initiateautofill", {{"datfromfront", T}, {"clientid", T}}),
      later("requestcurrenttaburl"),
      later("request_url_fetch_manual"),
      later("sendpersonalinfotoutility", {{"personalinfojson", T}}),
      later("get_utility_update_info"),
      later("closeutilitybuttonwindow"),
      later("openutilitybuttonformwindow", {record("windowtoopen", read_menu_item_action_arg)}),
      later("getutilitybuttonwindowtoopen"),
      later("launch_credential_webview", {{"passesJson", T}, {"url", T}}),
      later("trigger_autofill_on_webview", {{"credentialData", T}, {"passtype", T}}),
      later("get_utility_connected"),
      later("launch_utility_assist"),
      later("check_utility_installed"),
  };
}

}  // namespace

// The local static is built once even when several threads make the first call. The vector is
// const from then on, so pointers to its entries stay valid until the program ends.
const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = make_table();
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  // Built once by a lambda that is called on the spot. The keys view the characters of the entry
  // names and the values point at the entries, so nothing is copied and the index depends on the
  // table staying unchanged.
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandEntry*> m;
    // emplace keeps the first entry under a name, so a second row with the same name would never
    // be found.
    for (const auto& entry : command_table()) m.emplace(entry.name, &entry);
    return m;
  }();
  auto it = index.find(name);
  // An unknown name gives null, which the caller must test before using the entry.
  return it == index.end() ? nullptr : it->second;
}

// The values read here are dropped; only success or the error text matters, and the body reads its
// arguments again. For editcredentials with mobileno present and uid missing, the first round
// passes, the second returns the error for uid, and credential is not looked at.
Result<Unit, std::string> check_args(const CommandEntry& entry, const nlohmann::json& args) {
  for (const auto& arg : entry.args) {
    switch (arg.kind) {
      case ArgKind::Text:
        if (auto r = read_text_arg(args, entry.name, arg.key); !r) return err(std::move(r).error());
        break;
      case ArgKind::OptionalText:
        // Absent and null both pass, so performnetworkoperation can be called without a token.
        if (auto r = read_optional_text_arg(args, entry.name, arg.key); !r) {
          return err(std::move(r).error());
        }
        break;
      case ArgKind::TextList:
        if (auto r = read_text_list_arg(args, entry.name, arg.key); !r) {
          return err(std::move(r).error());
        }
        break;
      case ArgKind::Boolean:
        if (auto r = read_bool_arg(args, entry.name, arg.key); !r) return err(std::move(r).error());
        break;
      case ArgKind::Record:
        // The reader receives neither the command name nor the key, so its error text must already
        // be complete.
        if (auto r = arg.reader(args); !r) return err(std::move(r).error());
        break;
    }
  }
  // Reached when every listed argument could be read, and at once for an entry that lists none.
  // Keys that the entry does not list are not looked at, so extra ones do not reject a call.
  return Unit{};
}

// Uses the JSON form of an ApiError, so the page gets the same shape as from a flow that failed.
nlohmann::json not_available_answer() {
  return ApiError::internal("not available in this build").to_value();
}

}  // namespace vx::commands
