// WebKitWebDriver sessions: the program's name and version, and the windows
// the driver asks for.
#include <cstdio>

#include "platform/shell/linux/linux_app_state.hpp"

namespace vx::shell::linux_shell {

// Introduces the program to the driver and hooks up window creation. `self` is handed on as a
// plain pointer, so the app must outlive the session's signals.
void LinuxApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer data) {
  auto* self = static_cast<LinuxApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->options_.info.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that do not parse keep their 0: "2.5" is reported as 2.5.0.
  std::sscanf(self->options_.info.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&LinuxApp::on_automation_create_view),
                   self);
}

// Opens a blank window for the driver and returns its view, or null when the window cannot be
// created.
WebKitWebView* LinuxApp::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<LinuxApp*>(data);
  WindowConfig c;
  // The counter goes up before use and never down here, so labels run "automation-1",
  // "automation-2" and are not reused.
  c.label = "automation-" + std::to_string(++self->automation_views_);
  c.url = WindowUrl::external("about:blank");
  c.title = self->options_.info.product_name;
  auto r = self->create_on_main(std::move(c));
  if (!r) return nullptr;
  // create_on_main returns a window handle, while WebKit needs the view, so the window's state is
  // looked up by label.
  for (auto& [id, st] : self->windows_) {
    if (st->label == (*r)->label()) return st->view;
  }
  return nullptr;
}

}  // namespace vx::shell::linux_shell
