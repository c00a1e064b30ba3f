// Whether a tray host shows our icon: the StatusNotifier watcher on the
// session bus with a host registered. Read once at start, then followed on
// the bus (the watcher coming and going, hosts registering and leaving).
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <functional>

namespace vx::shell::linux_shell {

// The watcher and a registered host, asked now (half a second per call at
// most); false without a session bus.
bool tray_host_registered_now();

class TrayHostWatch {
 public:
  TrayHostWatch() = default;
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;
  ~TrayHostWatch();

  // Main thread. Reads the state, then follows the bus on the main loop;
  // on_change runs there with each new state.
  void start(std::function<void(bool present)> on_change);
  // Main thread. Stops following; later bus replies are dropped.
  void stop();
  bool started() const { return bus_ != nullptr; }
  // Any thread.
  bool present() const { return present_; }

 private:
  static void on_name_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_name_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant*, gpointer self);
  static void on_host_property(GObject* bus, GAsyncResult* result, gpointer self);
  void read_host_property();
  void set_present(bool present);

  GDBusConnection* bus_ = nullptr;
  GCancellable* cancel_ = nullptr;
  guint name_watch_ = 0;
  guint signals_ = 0;
  std::atomic<bool> present_{false};
  std::function<void(bool)> on_change_;
};

}  // namespace vx::shell::linux_shell
