/*
 * Serves the tray icon: supplies its menu, logs clicks on the icon and carries out the chosen
 * item. The ids in the menu tie the two halves together, since the handler compares the same
 * strings, so both must change together. Quit exits the program; the other four ids select a
 * constant description of a window action, which one shared function runs. Failures are logged and
 * not passed to the caller.
 */
#include "program/tray.hpp"

#include "session/app_log.hpp"

namespace vx {
namespace {

// One hide or show action on a window, with the text to log for each way it can fail. An item
// fills only the messages its direction can reach: a hide leaves show_failed and focus_failed
// empty, a show leaves hide_failed empty.
struct WindowItem {
  const char* label;
  const char* not_found;
  bool show;
  const char* hide_failed;
  const char* show_failed;
  const char* focus_failed;
};

// The window is looked up by its label at each click and not kept between clicks, so one that is
// gone is reported as not found.
void run_window_item(const shell::AppPtr& app, const WindowItem& item) {
  auto window = app->get_window(item.label);
  if (!window) {
    log_record(item.not_found, LogLevel::Error, kSrcLib);
    return;
  }
  if (!item.show) {
    if (auto r = window->hide(); !r) {
      log_record(item.hide_failed, LogLevel::Error, error_object(r.error().display()), kSrcLib);
    }
    return;
  }
  // A failed show is still followed by the focus request.
  if (auto r = window->show(); !r) {
    log_record(item.show_failed, LogLevel::Error, error_object(r.error().display()), kSrcLib);
  }
  if (auto r = window->set_focus(); !r) {
    log_record(item.focus_failed, LogLevel::Error, error_object(r.error().display()), kSrcLib);
  }
}

}  // namespace

std::vector<shell::MenuItem> tray_menu_items() {
  return {{"quit", "Quit", true},
          {"hidemain", "Hide Main Window", true},
          {"showmain", "Show Main Window", true},
          {"hideutility", "Hide Utility Window", true},
          {"showutility", "Show Utility Window", true}};
}

void on_tray_icon_event(const shell::TrayEvent& event) {
  if (event.kind != shell::TrayEvent::Kind::Click) return;
  const char* text = event.button == shell::TrayEvent::Button::Left
                         ? "main system tray received a left click"
                     : event.button == shell::TrayEvent::Button::Right
                         ? "main system tray received a right click"
                         : "main system tray received a middle click";
  log_record(text, LogLevel::Info, kSrcLib);
}

void on_menu_event(const shell::AppPtr& app, const std::string& id) {
  static const WindowItem kHideMain{
      "main", "Main window not found", false, "Error hiding main window Error", "", ""};
  static const WindowItem kShowMain{
      "main", "Main window not found",     true,
      "",     "Error showing main window", "Error focusing main window"};
  static const WindowItem kHideUtility{"utilitybutton",
                                       "utilitybutton window not found",
                                       false,
                                       "Error hiding utilitybutton window",
                                       "",
                                       ""};
  static const WindowItem kShowUtility{"utilitybutton",
                                       "utilitybutton window not found",
                                       true,
                                       "",
                                       "Error showing utilitybutton window",
                                       "Error focusing utilitybutton window"};
  // Quit and unknown ids return before the dereference at the end, so a null item never gets
  // there.
  const WindowItem* item = nullptr;
  if (id == "quit") {
    log_record("main  menu item quit clicked", LogLevel::Info, kSrcLib);
    app->exit(0);
    return;
  } else if (id == "hidemain") {
    item = &kHideMain;
  } else if (id == "showmain") {
    item = &kShowMain;
  } else if (id == "hideutility") {
    item = &kHideUtility;
  } else if (id == "showutility") {
    item = &kShowUtility;
  } else {
    // An id outside the menu is ignored without a record.
    return;
  }
  log_record("main  menu item " + id + " clicked", LogLevel::Info, kSrcLib);
  run_window_item(app, *item);
}

}  // namespace vx
