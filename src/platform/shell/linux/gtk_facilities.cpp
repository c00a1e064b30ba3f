/*
 * Carries out tray, notification, clipboard and opener requests through the desktop's own
 * libraries. Tray and clipboard calls hand a lambda to the main thread and return its result, with
 * an error prepared for when the shell is not running; notifications and the opener work on the
 * calling thread. Small session bus queries tell whether a service is there before it is used.
 * Tray clicks come back the other way, from the menu widgets or from a bus filter, to handlers
 * kept under one mutex. Before the tray's state goes away, its host watch and bus filter have to
 * be stopped.
 */
#include "platform/shell/linux/gtk_facilities.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/shell/linux/tray_host_watch.hpp"

// AppIndicator's headers use deprecated GLib declarations.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libayatana-appindicator/app-indicator.h>
#pragma GCC diagnostic pop

// GCC 12 at -O3 warns falsely on results moved through MainThread::call.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vx::shell::linux_shell {

namespace {

// One call to the session bus's own daemon; null when there is no bus or
// the call fails (half a second at most).
GVariant* call_bus_daemon(const char* method, GVariant* args, const GVariantType* reply_type) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    // The argument is still a floating reference here, since no call has consumed it. Sinking it
    // first makes it ours, and the unref then frees it.
    if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      reply_type, G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &error);
  // The error text is dropped: callers learn of a failure only by the null reply.
  g_clear_error(&error);
  g_object_unref(bus);
  return reply;
}

// No bus, a failed call and a name without an owner all give false.
bool bus_name_has_owner(const char* name) {
  GVariant* reply =
      call_bus_daemon("NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"));
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Running, or started by the bus on the first call to it.
bool bus_name_reachable(const char* name) {
  if (bus_name_has_owner(name)) return true;
  GVariant* reply = call_bus_daemon("ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (reply == nullptr) return false;
  bool activatable = false;
  GVariantIter* names = nullptr;
  g_variant_get(reply, "(as)", &names);
  const gchar* n = nullptr;
  // The "&s" format lends a pointer into the reply instead of copying, so the reply must stay
  // alive until the loop is done. The flag is tested first, which ends the walk at the first
  // match.
  while (!activatable && g_variant_iter_next(names, "&s", &n))
    activatable = g_strcmp0(n, name) == 0;
  g_variant_iter_free(names);
  g_variant_unref(reply);
  return activatable;
}

constexpr const char* kNotificationService = "org.freedesktop.Notifications";
}  // namespace

// ---------------------------------------------------------------------------
// Tray

struct IndicatorTray::Impl {
  MainThread& main;
  std::string app_id;
  std::vector<unsigned char> default_icon;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::filesystem::path icon_dir;
  std::mutex handler_mutex;
  std::function<void(const std::string&)> menu_handler;
  std::function<void(const TrayEvent&)> tray_handler;
  // The one-time reading that available() keeps for as long as the host watch has not been
  // started.
  bool host_checked = false;
  bool host_present = false;
  TrayHostWatch host;
  Reporter report;
  // Set while the click filter is installed, along with its nonzero id; both are reset together
  // when watching stops.
  GDBusConnection* click_bus = nullptr;
  guint click_filter = 0;

  Impl(MainThread& m, std::string id, std::vector<unsigned char> icon)
      : main(m), app_id(std::move(id)), default_icon(std::move(icon)) {}

  // AppIndicator reports no clicks on its icon. A host's middle click reaches
  // the item as SecondaryActivate (XAyatanaSecondaryActivate from Ayatana
  // hosts), a call the library answers itself: we see it go by on the bus.
  static GDBusMessage* on_bus_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                      gpointer data) {
    // Each path returns the message unchanged, because a filter that returned null would swallow
    // it and the library could not answer the host. Outgoing messages pass through here as well
    // and are let by.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
      return message;
    const gchar* path = g_dbus_message_get_path(message);
    const gchar* member = g_dbus_message_get_member(message);
    if (g_strcmp0(g_dbus_message_get_interface(message), "org.kde.StatusNotifierItem") != 0 ||
        path == nullptr || !g_str_has_prefix(path, "/org/ayatana/NotificationItem/"))
      return message;
    if (g_strcmp0(member, "SecondaryActivate") != 0 &&
        g_strcmp0(member, "XAyatanaSecondaryActivate") != 0)
      return message;
    // Filters run on the bus's own thread: the handler runs on the main loop.
    auto* impl = static_cast<Impl*>(data);
    MainThread::post([impl] { impl->report_click(TrayEvent::Button::Middle); });
    return message;
  }

  void report_click(TrayEvent::Button button) {
    // The handler is copied under the lock and called after it is released. The mutex is not
    // recursive, so a handler that registers a new one through on_tray_event() would otherwise
    // deadlock.
    std::function<void(const TrayEvent&)> handler;
    {
      std::lock_guard lock(handler_mutex);
      handler = tray_handler;
    }
    if (handler) handler(TrayEvent{TrayEvent::Kind::Click, button, TrayEvent::ButtonState::Up});
  }

  void watch_clicks() {
    // Each create() comes through here; a second filter would report one click twice. When there
    // was no bus the id is still 0, so the next create() tries again.
    if (click_filter != 0) return;
    GError* error = nullptr;
    click_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (click_bus == nullptr) return;
    click_filter = g_dbus_connection_add_filter(click_bus, &Impl::on_bus_message, this, nullptr);
  }

  void stop_watching_clicks() {
    if (click_bus == nullptr) return;
    g_dbus_connection_remove_filter(click_bus, click_filter);
    g_object_unref(click_bus);
    click_bus = nullptr;
    click_filter = 0;
  }

  static void on_activate(GtkMenuItem*, gpointer data) {
    // The pair is owned by the signal connection and freed with it, so it is only borrowed here.
    // It carries the item's id, which makes the report independent of the item's place in the
    // menu.
    auto* entry = static_cast<std::pair<Impl*, std::string>*>(data);
    std::function<void(const std::string&)> handler;
    {
      std::lock_guard lock(entry->first->handler_mutex);
      handler = entry->first->menu_handler;
    }
    if (handler) handler(entry->second);
  }

  GtkWidget* build_menu(const std::vector<MenuItem>& items) {
    GtkWidget* m = gtk_menu_new();
    for (const auto& item : items) {
      GtkWidget* w = gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(w, item.enabled);
      // The id lives as long as the menu item's handler.
      g_signal_connect_data(
          w, "activate", G_CALLBACK(&Impl::on_activate),
          new std::pair<Impl*, std::string>(this, item.id),
          [](gpointer data, GClosure*) {
            delete static_cast<std::pair<Impl*, std::string>*>(data);
          },
          static_cast<GConnectFlags>(0));
      gtk_menu_shell_append(GTK_MENU_SHELL(m), w);
      // GTK 3 widgets start hidden, so an item not shown here would be missing from the menu.
      gtk_widget_show(w);
    }
    return m;
  }

  // The icon goes to a private folder as a file: AppIndicator takes names.
  std::string write_icon(const std::vector<unsigned char>& png) {
    // Without image data or a folder to write to, the answer is an icon name for the theme to
    // resolve instead of a path.
    if (png.empty()) return "application-x-executable";
    if (icon_dir.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "vx-tray-XXXXXX").string();
      // mkdtemp replaces the six X characters in place and creates the folder for this user only,
      // hence the writable string. The folder is kept for later icons.
      if (::mkdtemp(tmpl.data()) == nullptr) return "application-x-executable";
      icon_dir = tmpl;
    }
    const auto file = icon_dir / "vx-tray-icon.png";
    // The same file is overwritten for each icon. The stream closes as the function returns, so
    // the data is written out before the caller passes the path on.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A full path, which AppIndicator and its GtkStatusIcon fallback both
    // take; a theme path breaks the fallback (it reads freed memory).
    return file.string();
  }
};

IndicatorTray::IndicatorTray(MainThread& main, std::string app_id,
                             std::vector<unsigned char> default_icon, Reporter report)
    : impl_(std::make_unique<Impl>(main, std::move(app_id), std::move(default_icon))) {
  impl_->report = std::move(report);
}

IndicatorTray::~IndicatorTray() {
  // Watchers go first, since the bus filter holds a bare pointer to Impl. The icon files go last,
  // after the indicator that names them has been released.
  stop_following_host();
  if (impl_->indicator != nullptr) g_object_unref(impl_->indicator);
  remove_icon_files();
}

void IndicatorTray::follow_host() {
  // The callback holds its own copy of the reporter and does not refer to the tray object.
  impl_->host.start([report = impl_->report](bool present) {
    if (present) {
      report("A tray host is on the session bus: the tray icon shows", ReportLevel::Info);
    } else {
      report("No tray host on the session bus: the tray icon will not show", ReportLevel::Warning);
    }
  });
}

void IndicatorTray::stop_following_host() {
  impl_->host.stop();
  impl_->stop_watching_clicks();
}

void IndicatorTray::remove_icon_files() {
  if (impl_->icon_dir.empty()) return;
  std::error_code ec;
  // The error code form keeps a failed removal from throwing, which matters because the destructor
  // calls this.
  std::filesystem::remove_all(impl_->icon_dir, ec);
  // An empty path means there is no folder: a second call does nothing, and a later icon gets a
  // new folder.
  impl_->icon_dir.clear();
}

bool IndicatorTray::available() const {
  // Once the watch runs, its current state is the answer. Before that, the first call asks the bus
  // and later calls repeat that reading, so the warning is not logged on each call.
  if (impl_->host.started()) return impl_->host.present();
  if (!impl_->host_checked) {
    impl_->host_present = tray_host_registered_now();
    impl_->host_checked = true;
    if (!impl_->host_present) {
      impl_->report("No tray host on the session bus: the tray icon will not show",
                    ReportLevel::Warning);
    }
  }
  return impl_->host_present;
}

ShellResult<Unit> IndicatorTray::create(TrayConfig config) {
  (void)available();  // logs once when there is no host; the icon is made anyway
  // The lambda uses config by reference, so it relies on call() not returning while the lambda may
  // still run.
  return impl_->main.call<ShellResult<Unit>>(
      [&]() -> ShellResult<Unit> {
        Impl& d = *impl_;
        std::string icon = d.write_icon(config.icon_png.empty() ? d.default_icon : config.icon_png);
        // A repeated create() reuses the indicator and changes its icon and menu. The id counts
        // only the first time: app id "demo" and config id "main" give "demo.main".
        if (d.indicator == nullptr) {
          std::string id = d.app_id + "." + config.id;
          d.indicator = app_indicator_new(id.c_str(), icon.c_str(),
                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
          if (d.indicator == nullptr) return shell_err("cannot create the tray icon");
        }
        app_indicator_set_icon_full(d.indicator, icon.c_str(), "");
        // Without a tooltip, a title set earlier stays as it is.
        if (config.tooltip) app_indicator_set_title(d.indicator, config.tooltip->c_str());
        GtkWidget* menu = d.build_menu(config.menu);
        // The indicator owns its menu and drops the one it replaces.
        app_indicator_set_menu(d.indicator, GTK_MENU(menu));
        d.menu = menu;
        // A new indicator starts passive, which means hidden. This also brings back one that
        // set_visible(false) had hidden.
        app_indicator_set_status(d.indicator, APP_INDICATOR_STATUS_ACTIVE);
        d.watch_clicks();
        return Unit{};
      },
      shell_err("the shell is not running"));
}

ShellResult<Unit> IndicatorTray::set_menu(std::vector<MenuItem> items) {
  return impl_->main.call<ShellResult<Unit>>(
      [&]() -> ShellResult<Unit> {
        // The whole menu is rebuilt, so ids from the old items stop arriving once the new menu is
        // in place.
        Impl& d = *impl_;
        if (d.indicator == nullptr) return shell_err("no tray icon");
        GtkWidget* menu = d.build_menu(items);
        // The indicator owns its menu and drops the one it replaces.
        app_indicator_set_menu(d.indicator, GTK_MENU(menu));
        d.menu = menu;
        return Unit{};
      },
      shell_err("the shell is not running"));
}

ShellResult<Unit> IndicatorTray::set_visible(bool visible) {
  return impl_->main.call<ShellResult<Unit>>(
      [&]() -> ShellResult<Unit> {
        if (impl_->indicator == nullptr) return shell_err("no tray icon");
        // Passive only hides the icon; the indicator keeps its menu, title and click filter.
        app_indicator_set_status(
            impl_->indicator, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
        return Unit{};
      },
      shell_err("the shell is not running"));
}

ShellResult<Unit> IndicatorTray::set_title(std::optional<std::string> title) {
  return impl_->main.call<ShellResult<Unit>>(
      [&]() -> ShellResult<Unit> {
        if (impl_->indicator == nullptr) return shell_err("no tray icon");
        // No title clears the text, unlike create(), which leaves it alone when there is no
        // tooltip.
        app_indicator_set_title(impl_->indicator, title ? title->c_str() : "");
        return Unit{};
      },
      shell_err("the shell is not running"));
}

// StatusNotifier hosts show the title where a tooltip would go; AppIndicator
// has no tooltip of its own, so the text stands in as the title.
ShellResult<Unit> IndicatorTray::set_tooltip(std::optional<std::string> tooltip) {
  // Title and tooltip share one field, so whichever is set last is what shows.
  return set_title(std::move(tooltip));
}

void IndicatorTray::on_menu_event(std::function<void(const std::string& id)> handler) {
  // The lock lets the handler be replaced while a menu click is being delivered; a call already
  // under way keeps the copy it took.
  std::lock_guard lock(impl_->handler_mutex);
  impl_->menu_handler = std::move(handler);
}

void IndicatorTray::on_tray_event(std::function<void(const TrayEvent&)> handler) {
  // Only the middle click comes: hosts open the menu on the others.
  std::lock_guard lock(impl_->handler_mutex);
  impl_->tray_handler = std::move(handler);
}

// ---------------------------------------------------------------------------
// Notifications

LibnotifyNotifier::LibnotifyNotifier(std::string app_name, Reporter report)
    : report_(std::move(report)) {
  // libnotify's state belongs to the whole process. If it is already initialised, it is used as it
  // is and app_name has no effect.
  initialised_ = notify_is_initted() || notify_init(app_name.c_str());
  if (!initialised_) {
    report_("Notifications are off: libnotify did not initialise", ReportLevel::Warning);
  }
}

LibnotifyNotifier::~LibnotifyNotifier() = default;

bool LibnotifyNotifier::available() const {
  // Asks whether the service is running now. show() also accepts one the bus can start, so it may
  // succeed although this gave false.
  return initialised_ && bus_name_has_owner(kNotificationService);
}

ShellResult<Unit> LibnotifyNotifier::show(std::string title, std::string body) {
  if (!initialised_) return shell_err("notifications are not available");
  // libnotify leaves about a kilobyte behind on each call that no service
  // answers: without a service, the call is not made.
  const bool reachable = bus_name_reachable(kNotificationService);
  gboolean ok = FALSE;
  GError* error = nullptr;
  if (reachable) {
    NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    ok = notify_notification_show(n, &error);
    g_object_unref(n);
  }
  if (!ok) {
    // The text is copied before the error is cleared, as the message belongs to the error. Without
    // a service no call was made, so that case is told apart first.
    std::string msg = !reachable         ? "no notification service on the session bus"
                      : error != nullptr ? error->message
                                         : "cannot show the notification";
    g_clear_error(&error);
    // Only the first failure is logged, but each one is returned to the caller.
    if (!logged_failure_) {
      logged_failure_ = true;
      report_("Desktop notification failed", ReportLevel::Warning, nlohmann::json{{"error", msg}});
    }
    return shell_err(msg);
  }
  return Unit{};
}

// ---------------------------------------------------------------------------
// Clipboard

bool GtkClipboardAccess::available() const { return main_.running(); }

ShellResult<Unit> GtkClipboardAccess::write_text(std::string text) {
  return main_.call<ShellResult<Unit>>(
      [&]() -> ShellResult<Unit> {
        GtkClipboard* c = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (c == nullptr) return shell_err("no clipboard");
        // The length is passed along, so GTK does not look for a terminating zero.
        gtk_clipboard_set_text(c, text.data(), static_cast<gint>(text.size()));
        // Asks the clipboard manager to keep the text, which would otherwise vanish when the
        // program ends.
        gtk_clipboard_store(c);
        return Unit{};
      },
      shell_err("the shell is not running"));
}

ShellResult<std::optional<std::string>> GtkClipboardAccess::read_text() {
  // Carried as (has text, text): GCC 12 at -O3 warns falsely on an optional
  // inside the result here.
  using R = ShellResult<std::pair<bool, std::string>>;
  R r = main_.call<R>(
      [&]() -> R {
        GtkClipboard* c = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (c == nullptr) return shell_err("no clipboard");
        // GTK runs the main loop while it waits for the clipboard's owner, so other handlers may
        // run before this returns.
        gchar* text = gtk_clipboard_wait_for_text(c);
        // A clipboard without text, such as one holding only an image, is a success with the flag
        // false, not an error.
        if (text == nullptr) return std::pair<bool, std::string>{false, {}};
        std::pair<bool, std::string> out{true, text};
        g_free(text);
        return out;
      },
      shell_err("the shell is not running"));
  // Unpacks the pair into three outcomes: an error, success with no text, or the text itself.
  if (!r) return vx::err(r.error());
  if (!r->first) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(r->second)};
}

// ---------------------------------------------------------------------------
// Opener

ShellResult<Unit> GioOpener::open_url(std::string url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // The message is copied out before the error that owns it is freed.
    std::string msg = error != nullptr ? error->message : "cannot open " + url;
    g_clear_error(&error);
    return shell_err(msg);
  }
  return Unit{};
}

ShellResult<Unit> GioOpener::open_path(std::string path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  std::string u = uri;
  g_free(uri);
  return open_url(u);
}

}  // namespace vx::shell::linux_shell
