/*
 * Gives the rest of the program a way to reach the pages and the desktop through the stored
 * application handle, and keeps the error-report tags in a process-wide map. The three helpers
 * that use the handle pass the same two checks first: a lock error is logged and ends the call,
 * and an absent handle ends it silently. They return nothing, so a caller cannot tell a dropped
 * request from a completed one. The tags do not depend on the handle and can be set before it is
 * stored.
 */
#include "session/page_events.hpp"

#include <map>
#include <mutex>

#include "session/app_handle.hpp"
#include "session/app_log.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx {
namespace {

struct ReportTags {
  std::mutex mutex;
  std::map<std::string, std::string> tags;
};
ReportTags& report_tags() {
  static ReportTags t;
  return t;
}

void set_report_tag(const std::string& name, const std::string& value) {
  std::lock_guard lock(report_tags().mutex);
  // A second value for the same name replaces the first.
  report_tags().tags[name] = value;
}

}  // namespace

void send_to_frontend(const std::string& event, const std::string& payload) {
  auto app = get_app_handle();
  if (!app) {
    log_record("send_to_frontend get_app_handle Error ", LogLevel::Error,
               error_object(app.error().display()), kSrcLib);
    return;
  }
  // The outer result holds an optional, so success can still mean that no handle is stored.
  if (!*app) return;
  auto emitted = (**app)->emit(event, payload);
  if (!emitted) {
    log_record("get_app_handle Failed to emit event", LogLevel::Error,
               error_object(emitted.error().display()), kSrcLib);
  }
}

void send_desktop_notification(std::string body) {
  auto app = get_app_handle();
  if (!app) {
    log_record("send_desktop_notification get_app_handle Error ", LogLevel::Error,
               error_object(app.error().display()), kSrcLib);
    return;
  }
  if (!*app) return;
  (void)(**app)->notifier().show("Vormilex", std::move(body));
}

void toggle_autostart(bool start) {
  auto app = get_app_handle();
  if (!app) {
    log_record("toggle_autostart get_app_handle Error ", LogLevel::Error,
               error_object(app.error().display()), kSrcUtilsCommon);
    return;
  }
  if (!*app) return;
  auto& autostart = (**app)->autostart();
  auto enabled = autostart.is_enabled();
  if (!enabled) {
    log_record("toggle_autostart autostart_manager.is_enabled Error ", LogLevel::Error,
               error_object(enabled.error().display()), kSrcUtilsCommon);
    return;
  }
  // Acts on a difference alone: enabled with start false disables, disabled with start true
  // enables.
  if (*enabled && !start) {
    (void)autostart.disable();
  } else if (!*enabled && start) {
    (void)autostart.enable();
  }
}

void set_report_tag_platformid(const std::string& v) { set_report_tag("platformid", v); }
void set_report_tag_version(const std::string& v) { set_report_tag("version", v); }
void set_report_tag_mobileno(const std::string& v) { set_report_tag("mobileno", v); }

std::optional<std::string> report_tag(const std::string& name) {
  std::lock_guard lock(report_tags().mutex);
  auto it = report_tags().tags.find(name);
  if (it == report_tags().tags.end()) return std::nullopt;
  // The text is copied while the lock is still held.
  return it->second;
}

}  // namespace vx
