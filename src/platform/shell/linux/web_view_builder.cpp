// The web context all windows share, and each window's web view: its scheme,
// bridge, start scripts, settings and process.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/shell/linux/asset_scheme.hpp"
#include "platform/shell/linux/bridge_script.hpp"
#include "platform/shell/linux/context_menu.hpp"
#include "platform/shell/linux/downloads.hpp"
#include "platform/shell/linux/linux_app_state.hpp"
#include "platform/shell/linux/script_world.hpp"
#include "platform/shell/linux/user_scripts.hpp"

namespace vx::shell::linux_shell {

namespace {

// The caller owns the returned object. Both the shared settings and those of a window with its own
// user agent come from here, so a setting meant for every view belongs in this function.
WebKitSettings* new_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

void report_page_loads(WebKitWebView* view, WinState& st) {
  // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     std::printf("page-loaded %s\n", static_cast<WinState*>(data)->label.c_str());
                     // Output to a pipe or file is buffered in blocks, so without the flush a
                     // reader would see the line late.
                     std::fflush(stdout);
                   }),
                   &st);
}

}  // namespace

std::string LinuxApp::shell_version() const {
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

void LinuxApp::ensure_web_context() {
  // Runs for every new window, but only the first call builds the context, so the scheme and the
  // signals are set up once.
  if (context_ != nullptr) return;
  context_ = webkit_web_context_new();
  // Our pages come from the program itself and are never browsed back to:
  // no memory cache of resources and no page cache to keep them in.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Registered before any view exists, so the first page can already load through the scheme. The
  // callback gets a bare `this`, so the app has to outlive the context's requests.
  webkit_web_context_register_uri_scheme(
      context_, kAppScheme,
      [](WebKitURISchemeRequest* request, gpointer self) {
        answer_asset_request(static_cast<LinuxApp*>(self)->store_, request);
      },
      this, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context_);
  // Secure lets the scheme's pages count as a secure context, and CORS-enabled lets cross-origin
  // requests be made to it; WebKit grants a custom scheme neither by default.
  webkit_security_manager_register_uri_scheme_as_secure(sec, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kAppScheme);
  connect_downloads(context_, &options_.report);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&LinuxApp::on_automation_started),
                     this);
  }
  settings_ = new_view_settings();
}

// Our windows share one web process: each further one costs a few MB
// instead of a whole process. Private windows keep to themselves.
WebKitWebView* LinuxApp::related_view_for(const WinState& st) {
  if (st.config.incognito) return nullptr;
  for (auto& [id, other] : windows_) {
    if (other.get() != &st && !other->destroyed && other->view != nullptr &&
        !other->config.incognito) {
      return other->view;
    }
  }
  return nullptr;
}

// Puts the content manager together first, then picks the settings and the process, and creates
// the view last. The signals receive the address of `st`, so the state must not move while they
// are connected. The returned view still has GTK's floating reference, which the container it is
// added to takes over.
WebKitWebView* LinuxApp::make_view(WinState& st) {
  st.ucm = webkit_user_content_manager_new();
  if (st.config.bridge) {
    // The null world name means the page's own world, where the bridge script runs as well.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        st.ucm, kBridgeHandlerName, nullptr);
    std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
    g_signal_connect(st.ucm, signal.c_str(), G_CALLBACK(&LinuxApp::on_script_message), &st);
    // Scripts run in the order they were added, so init scripts in the page's own world find the
    // bridge script already run.
    add_document_start_script(st.ucm, bridge_script(st.label));
  }
  add_init_scripts(st.ucm, st.config);
  connect_world_handler(st.ucm, st.config);

  WebKitSettings* settings = settings_;
  bool own_settings = false;
  if (st.config.user_agent) {
    // The settings object is shared by the other windows, so setting the agent on it would change
    // theirs too; this window gets a separate one.
    settings = new_view_settings();
    own_settings = true;
    webkit_settings_set_user_agent(settings, st.config.user_agent->c_str());
  }

  WebKitWebView* related = related_view_for(st);
  GObject* view = nullptr;
  if (st.config.incognito) {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "is-ephemeral",
                                 TRUE, "user-content-manager", st.ucm, "settings", settings,
                                 "is-controlled-by-automation", automation_, nullptr));
  } else if (related != nullptr) {
    // A related view takes over the first view's automation control.
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                 "user-content-manager", st.ucm, "settings", settings, nullptr));
  } else {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                 "user-content-manager", st.ucm, "settings", settings,
                                 "is-controlled-by-automation", automation_, nullptr));
  }
  // The view holds its own reference by now. The shared object is left alone, since settings_
  // still owns it.
  if (own_settings) g_object_unref(settings);
  auto* wv = WEBKIT_WEB_VIEW(view);
  if (st.config.transparent) {
    // Alpha 0 clears WebKit's own background; the window behind it needs an RGBA visual for the
    // desktop to show through.
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(wv, &clear);
  }
  connect_context_menu(wv);
  if (automation_) g_signal_connect(wv, "close", G_CALLBACK(&LinuxApp::on_view_close), &st);
  // For start-up measurements: one line on standard output per finished load.
  if (std::getenv("VORMILEX_REPORT_PAGE_LOADS") != nullptr) report_page_loads(wv, st);
  return wv;
}

}  // namespace vx::shell::linux_shell
