// Windows that show our pages keep to them: a navigation to our own scheme
// goes on; a link or new window for an https address opens in the user's
// default browser instead; anything else is dropped with a Warning record.
#include <string>

#include "platform/shell/linux/app_origin.hpp"
#include "platform/shell/linux/linux_app_state.hpp"

namespace vx::shell::linux_shell {

namespace {

// A blob address that one of our pages made ("blob:vormilex://localhost/…"):
// the page's own data, such as a workbook it hands to the user as a download.
bool is_own_blob(const std::string& uri) {
  static const std::string kBlob = "blob:";
  return uri.rfind(kBlob, 0) == 0 && is_app_origin(uri.substr(kBlob.size()));
}

std::string scheme_of(const std::string& uri) {
  auto colon = uri.find(':');
  return colon == std::string::npos ? std::string() : uri.substr(0, colon);
}

}  // namespace

gboolean LinuxApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's own handling
  }
  auto& st = *static_cast<WinState*>(data);
  const Reporter& report = st.app->options_.report;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw != nullptr ? raw : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_origin(uri) || is_own_blob(uri))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (is_browser_address(uri)) {
    auto opened = st.app->opener().open_url(uri);
    if (opened) {
      report("Outside link opened in the default browser", ReportLevel::Info,
             nlohmann::json{{"window_label", st.label}});
    } else {
      report("Outside link could not be opened", ReportLevel::Warning,
             nlohmann::json{{"error", opened.error().display()}, {"window_label", st.label}});
    }
  } else if (!is_app_origin(uri)) {
    report("Navigation outside the program's pages dropped", ReportLevel::Warning,
           nlohmann::json{{"scheme", scheme_of(uri)}, {"window_label", st.label}});
  } else {
    // One of our pages asked for a new window: pages get windows only
    // through the window commands.
    report("New window for a page of the program dropped", ReportLevel::Warning,
           nlohmann::json{{"window_label", st.label}});
  }
  return TRUE;
}

}  // namespace vx::shell::linux_shell
