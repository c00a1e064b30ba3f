/*
 * Follows on the session bus whether a StatusNotifier host is registered. A blocking read gives
 * the first state; after that, the watcher's signals and the ownership of its bus name drive
 * asynchronous reads or set the state directly. These later changes meet in set_present, which
 * calls the callback only when the value differs. Stopping cancels the reads under way, so that a
 * late reply does not touch an object that is gone.
 */
#include "platform/shell/linux/tray_host_watch.hpp"

#include <cstring>

namespace vx::shell::linux_shell {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";
constexpr int kCallTimeoutMs = 500;

// Returns a floating variant, which the D-Bus call it is passed to takes over; build a new one for
// each call.
GVariant* host_property_args() { return g_variant_new("(ss)", kWatcherName, kHostProperty); }

// The property's value from a Get reply; false for anything else.
bool host_registered_in(GVariant* reply) {
  // A failed call gives a null reply, which counts as no host.
  if (reply == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool registered = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                          g_variant_get_boolean(value);
  if (value != nullptr) g_variant_unref(value);
  return registered;
}

bool read_host_now(GDBusConnection* bus) {
  GError* error = nullptr;
  // Asks the bus itself first: a Get sent to an unowned name could make the bus start a service
  // for it, and without an owner the answer is already known. With both calls timing out at 500 ms
  // each, a full read blocks for about one second at most.
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, &error);
  // GLib wants the error pointer to be null when it is handed to the next call, so it is cleared
  // even though its text is not used.
  g_clear_error(&error);
  if (owned == nullptr) return false;
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (!has_owner) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      host_property_args(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      &error);
  g_clear_error(&error);
  const bool registered = host_registered_in(reply);
  if (reply != nullptr) g_variant_unref(reply);
  return registered;
}

}  // namespace

bool tray_host_registered_now() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  if (bus == nullptr) return false;
  const bool registered = read_host_now(bus);
  // The session connection is shared within the process; this gives up only our reference.
  g_object_unref(bus);
  return registered;
}

TrayHostWatch::~TrayHostWatch() { stop(); }

void TrayHostWatch::start(std::function<void(bool)> on_change) {
  // A running watch ignores a second start, and the new callback with it.
  if (bus_ != nullptr) return;
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  on_change_ = std::move(on_change);
  // The state before the loop runs, so a window closed at once knows it;
  // the first state is always reported.
  const bool now = bus_ != nullptr && read_host_now(bus_);
  // Stored and reported directly, because set_present would stay silent when the first read is
  // false, the value present_ begins with.
  present_ = now;
  if (on_change_) on_change_(now);
  // Without a session bus there is nothing to follow. bus_ stays null, so started() is false and a
  // later start may try again.
  if (bus_ == nullptr) return;
  cancel_ = g_cancellable_new();
  // Hosts come and go through the watcher's signals; the watcher itself
  // through its name.
  signals_ = g_dbus_connection_signal_subscribe(bus_, kWatcherName, kWatcherName, nullptr,
                                                kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                &TrayHostWatch::on_watcher_signal, this, nullptr);
  // GLib reports the name's current state soon after this call, as appeared or vanished, so a
  // change between the blocking read and the subscriptions is picked up too.
  name_watch_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &TrayHostWatch::on_name_appeared,
                                               &TrayHostWatch::on_name_vanished, this, nullptr);
}

// Does nothing on a watch that is not running, so the destructor may call it after an explicit
// stop. present_ keeps its last value.
void TrayHostWatch::stop() {
  if (bus_ == nullptr) return;
  if (name_watch_ != 0) g_bus_unwatch_name(name_watch_);
  if (signals_ != 0) g_dbus_connection_signal_unsubscribe(bus_, signals_);
  name_watch_ = 0;
  signals_ = 0;
  // Has to happen while the calls are pending: on_host_property recognizes the cancelled error and
  // returns before it uses its `self` pointer.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  cancel_ = nullptr;
  g_object_unref(bus_);
  bus_ = nullptr;
  on_change_ = nullptr;
}

void TrayHostWatch::on_name_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  static_cast<TrayHostWatch*>(self)->read_host_property();
}

void TrayHostWatch::on_name_vanished(GDBusConnection*, const gchar*, gpointer self) {
  // Without the watcher no host can be registered, so no read is needed.
  static_cast<TrayHostWatch*>(self)->set_present(false);
}

void TrayHostWatch::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* signal, GVariant*, gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0) {
    watch->set_present(true);
  } else if (std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) {
    // Another host may still be there: the watcher says.
    watch->read_host_property();
  }
}

void TrayHostWatch::read_host_property() {
  if (bus_ == nullptr) return;
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         host_property_args(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, cancel_, &TrayHostWatch::on_host_property, this);
}

void TrayHostWatch::on_host_property(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // A stopped watch cancelled its calls and may be gone: touch nothing.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  g_clear_error(&error);
  // Errors other than a cancel, such as a timeout, leave the reply null and so count as no host.
  static_cast<TrayHostWatch*>(self)->set_present(host_registered_in(reply));
  if (reply != nullptr) g_variant_unref(reply);
}

void TrayHostWatch::set_present(bool present) {
  // The exchange stores the new value and gives back the old one in one step: true after true
  // returns here, false after true goes on to the callback.
  if (present_.exchange(present) == present) return;
  if (on_change_) on_change_(present);
}

}  // namespace vx::shell::linux_shell
