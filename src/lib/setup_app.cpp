/*
 * Runs the start of the desktop application: setup_app spawns the version, shell and log tasks,
 * waits, checks the database tables, and then starts the Bluetooth, mouse, WebSocket and tray
 * parts. A failed table check returns an error before anything after it is started. Background
 * work goes to the runtime as tasks, except for the Bluetooth message listener, which gets a
 * thread of its own. The waits come from a mutex-guarded StartupTiming that setup_app copies once
 * at its beginning, so it has to be set before that.
 */
#include "lib/setup_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app_services/neighbour_services.hpp"
#include "config/app_config.hpp"
#include "lib/init_setup.hpp"
#include "lib/tray.hpp"
#include "utils/common/app_handle.hpp"
#include "utils/common/app_log.hpp"
#include "utils/common/page_events.hpp"
#include "utils/runtime/runtime_handle.hpp"
#include "utils/settings/env_settings.hpp"

namespace vx {
namespace {

std::mutex g_timing_mutex;
StartupTiming g_timing;

// These wrappers give each neighbour call the form of a Task<void> for spawn; a result marked
// (void) is dropped, so a failure does not show here.
Task<void> clear_passes_task() { (void)co_await neighbours().clear_all_passes(); }
Task<void> ble_init_task() { (void)co_await neighbours().ble_init(); }
Task<void> mouse_listener_task() { co_await neighbours().setup_mouse_listener(); }
Task<void> websocket_task() { co_await neighbours().websocket_server_run(); }

// Ends the whole process, not just the calling thread, after the text has been flushed to stderr.
[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace

void set_startup_timing(StartupTiming timing) {
  std::lock_guard lock(g_timing_mutex);
  g_timing = timing;
}

StartupTiming startup_timing() {
  std::lock_guard lock(g_timing_mutex);
  return g_timing;
}

// With BUILDNUMBER set to 57 the label is kVersion followed by "-57"; unset, it ends in
// "-unknown".
std::string version_label() {
  // A value that is not valid text reads as unset, as the build label says.
  auto build = settings::env("BUILDNUMBER");
  std::string number = build ? *build : "unknown";
  return std::string(kVersion) + "-" + number;
}

Task<void> log_build_number() {
  auto build = settings::env("BUILDNUMBER");
  console_log(LogLevel::Info, "build_number," + (build ? *build : std::string("unknown")));
  std::string label = version_label();
  set_report_tag_version(label);
  co_await neighbours().set_version_name(label);
}

Task<void> run_shell_echo_test(shell::AppPtr app) {
  auto rt = get_runtime_handle();
  // The parameter keeps the application alive; the work holds a plain pointer.
  // Wrapped in an optional: the blocking pool hands back default-made values.
  shell::App* raw = app.get();
  auto echo = [raw] {
    return std::optional(
        raw->system().run_command("sh", {"-c", "echo Hello from Vormilex Desktop"}));
  };
  auto ran = co_await run_blocking(*rt, std::move(echo));
  auto& output = *ran;
  if (output) {
    console_log(LogLevel::Info, "Shell Result: " + output->stdout_text);
  } else {
    console_log(LogLevel::Error, "Shell Exit with code: " + output.error().display());
  }
}

// The check is made once: if the logger is not ready at that moment, no flush task is started from
// here.
Task<void> init_log_store() {
  // Awaited into a value first: gcc 12 miscompiles a co_await in an if condition.
  const bool initialized = co_await neighbours().logger_initialized();
  if (initialized) {
    neighbours().start_log_flush_task();
  } else {
    log_record("Logger is not initialized", LogLevel::Error, kSrcLib);
  }
}

Task<void> run_init_process() {
  auto result = co_await init_setup();
  if (result) {
    console_log(LogLevel::Info, "init process done");
  } else {
    console_log(LogLevel::Error, "init process error," + result.error().debug_pretty());
  }
}

void on_app_close(const std::string& /*payload*/, const std::string& /*window_label*/) {
  log_record("app close called", LogLevel::Error, kSrcLib);
}

// An error returned from here leaves the three tasks spawned first running, as nothing here
// cancels them.
Result<Unit, std::string> setup_app(const shell::AppPtr& app) {
  const StartupTiming timing = startup_timing();
  (void)set_app_handle(app);
  auto rt = get_runtime_handle();
  rt->spawn(log_build_number(), "log_build_number");
  rt->spawn(run_shell_echo_test(app), "run_shell_echo_test");
  rt->spawn(init_log_store(), "init_log_store");
  // Blocks the calling thread, while the tasks spawned above go on in the runtime.
  std::this_thread::sleep_for(timing.after_tasks);

  // The pool lock and this connection stay taken until the hook returns, so
  // the database work of the tasks started below waits for the table check.
  StartupDatabase db = neighbours().take_database_and_create_tables();
  switch (db.outcome) {
    // Unlike the two failures below, this one is returned without a log record.
    case StartupDatabase::Outcome::NoPool:
      return err(std::string("Pool has not been initialized"));
    case StartupDatabase::Outcome::NoConnection:
      log_record("Failed to get connection from pool", LogLevel::Error,
                 error_object(db.error ? db.error->display() : ""), kSrcLib);
      return err(db.error ? db.error->display() : std::string("no connection"));
    case StartupDatabase::Outcome::TablesFailed:
      log_record("Failed to create tables", LogLevel::Error,
                 error_object(db.error ? db.error->display() : ""), kSrcLib);
      return err(db.error ? db.error->display() : std::string("tables not created"));
    case StartupDatabase::Outcome::Ready:
      break;
  }
  log_record("All necessary tables have been created or verified", LogLevel::Info, kSrcLib);
  log_record("All necessary tables have been created or verified.", LogLevel::Info, kSrcLib);
  std::this_thread::sleep_for(timing.after_tables);

  rt->spawn(clear_passes_task(), "clear_all_passes");
  rt->spawn(ble_init_task(), "BluetoothBackgroundProcess init");
  try {
    // Detached, so nothing waits for it to end. std::thread throws std::system_error when no
    // thread can be started, and that ends the process.
    std::thread([] { neighbours().listen_bluetooth_messages(); }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
  app->listen("app-close", on_app_close);
  rt->spawn(mouse_listener_task(), "setup_mouse_listener");
  rt->spawn(websocket_task(), "WebSocketServer run");

  shell::TrayConfig tray;
  tray.id = "main";
  tray.menu = tray_menu_items();
  // The callback is handed to the application's own tray, where a shared pointer could keep the
  // application alive through itself. Once the application is gone, lock gives null and the menu
  // event is dropped.
  std::weak_ptr<shell::App> weak = app;
  app->tray().on_menu_event([weak](const std::string& id) {
    if (auto a = weak.lock()) on_menu_event(a, id);
  });
  // Both handlers are set before the tray is created, so its first events already find them.
  app->tray().on_tray_event(on_tray_icon_event);
  (void)app->tray().create(std::move(tray));

  rt->spawn(run_init_process(), "run_init_process");
  send_desktop_notification("App Started");
  return Unit{};  // db's hold is released here
}

}  // namespace vx
