#include "program/setup_app.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/runtime/runtime_handle.hpp"
#include "base/settings/env_settings.hpp"
#include "config/app_config.hpp"
#include "program/init_setup.hpp"
#include "program/tray.hpp"
#include "session/app_handle.hpp"
#include "session/app_log.hpp"
#include "session/page_events.hpp"

namespace vx {
namespace {

std::mutex g_timing_mutex;
StartupTiming g_timing;

// The environment is a parameter, so it lives in these frames until the tasks end.
Task<void> clear_passes_task(std::shared_ptr<const StartupEnv> env) {
  (void)co_await env->clear_all_passes();
}
Task<void> ble_init_task(std::shared_ptr<const StartupEnv> env) { (void)co_await env->ble_init(); }
Task<void> mouse_listener_task(std::shared_ptr<const StartupEnv> env) {
  co_await env->setup_mouse_listener();
}
Task<void> websocket_task(std::shared_ptr<const StartupEnv> env) {
  co_await env->websocket_server_run();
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

std::string version_label() {
  // A value that is not valid text reads as unset, as the build label says.
  auto build = settings::env("BUILDNUMBER");
  std::string number = build ? *build : "unknown";
  return std::string(kVersion) + "-" + number;
}

Task<void> log_build_number(std::shared_ptr<const StartupEnv> env) {
  auto build = settings::env("BUILDNUMBER");
  console_log(LogLevel::Info, "build_number," + (build ? *build : std::string("unknown")));
  std::string label = version_label();
  set_report_tag_version(label);
  co_await env->set_version_name(label);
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

Task<void> init_log_store(std::shared_ptr<const StartupEnv> env) {
  // Awaited into a value first: gcc 12 miscompiles a co_await in an if condition.
  const bool initialized = co_await env->logger_initialized();
  if (initialized) {
    env->start_log_flush_task();
  } else {
    log_record("Logger is not initialized", LogLevel::Error, kSrcLib);
  }
}

Task<void> run_init_process(std::shared_ptr<const StartupEnv> env) {
  auto result = co_await init_setup(std::move(env));
  if (result) {
    console_log(LogLevel::Info, "init process done");
  } else {
    console_log(LogLevel::Error, "init process error," + result.error().debug_pretty());
  }
}

void on_app_close(const std::string& /*payload*/, const std::string& /*window_label*/) {
  log_record("app close called", LogLevel::Error, kSrcLib);
}

namespace {

// One run of the hook's steps, carried from one main-loop timer to the next.
// While the hook itself is still on the stack (a zero wait posts at once on a
// shell without a running loop) a failure is handed back as its result;
// afterwards it ends the start the way the shell ends a failed hook.
struct SetupRun {
  std::weak_ptr<shell::App> app;
  std::shared_ptr<const StartupEnv> env;
  StartupTiming timing;
  bool hook_returned = false;
  std::optional<std::string> error;
  StartupDatabase db;
  std::shared_ptr<extension_link::ExtensionLink> extension_link;
};

void fail_setup(const std::shared_ptr<SetupRun>& run, std::string text) {
  run->db.hold.reset();
  if (!run->hook_returned) {
    run->error = std::move(text);
    return;
  }
  std::fprintf(stderr, "Failed to setup app: %s\n", text.c_str());
  std::fflush(stderr);
  if (auto app = run->app.lock()) app->exit(101);
}

// After the second wait: the services, the tray, the initial set-up.
void setup_after_tables(const std::shared_ptr<SetupRun>& run) {
  auto app = run->app.lock();
  if (!app) return;
  auto rt = get_runtime_handle();
  rt->spawn(clear_passes_task(run->env), "clear_all_passes");
  rt->spawn(ble_init_task(run->env), "BluetoothBackgroundProcess init");
  app->listen("app-close", on_app_close);
  rt->spawn(mouse_listener_task(run->env), "setup_mouse_listener");
  rt->spawn(websocket_task(run->env), "WebSocketServer run");

  shell::TrayConfig tray;
  tray.id = "main";
  tray.menu = tray_menu_items();
  std::weak_ptr<shell::App> weak = app;
  app->tray().on_menu_event([weak](const std::string& id) {
    if (auto a = weak.lock()) on_menu_event(a, id);
  });
  app->tray().on_tray_event(on_tray_icon_event);
  (void)app->tray().create(std::move(tray));

  rt->spawn(run_init_process(run->env), "run_init_process");
  send_desktop_notification("App Started");
  run->db.hold.reset();  // the pool lock and the connection go back here
}

// After the first wait: the table check on a held connection.
void setup_take_database(const std::shared_ptr<SetupRun>& run) {
  // The pool lock and this connection stay taken until the last step, so
  // the database work of the tasks started then waits for the table check.
  run->db = run->env->take_database_and_create_tables();
  const std::string error_text = run->db.error ? run->db.error->display() : std::string();
  switch (run->db.outcome) {
    case StartupDatabase::Outcome::Poisoned:
      fail_setup(run, "the lock of DB_POOL is poisoned");
      return;
    case StartupDatabase::Outcome::NoPool:
      fail_setup(run, "Pool has not been initialized");
      return;
    case StartupDatabase::Outcome::NoConnection:
      log_record("Failed to get connection from pool", LogLevel::Error, error_object(error_text),
                 kSrcLib);
      fail_setup(run, run->db.error ? error_text : std::string("no connection"));
      return;
    case StartupDatabase::Outcome::TablesFailed:
      log_record("Failed to create tables", LogLevel::Error, error_object(error_text), kSrcLib);
      fail_setup(run, run->db.error ? error_text : std::string("tables not created"));
      return;
    case StartupDatabase::Outcome::Ready:
      break;
  }
  log_record("All necessary tables have been created or verified", LogLevel::Info, kSrcLib);
  log_record("All necessary tables have been created or verified.", LogLevel::Info, kSrcLib);
  auto app = run->app.lock();
  if (!app) return;
  app->post_after(run->timing.after_tables, [run] { setup_after_tables(run); });
}

}  // namespace

Result<Unit, std::string> setup_app(const shell::AppPtr& app,
                                    std::shared_ptr<const StartupEnv> env) {
  auto run = std::make_shared<SetupRun>();
  run->app = app;
  run->env = std::move(env);
  run->timing = startup_timing();
  (void)set_app_handle(app);
  auto rt = get_runtime_handle();
  rt->spawn(log_build_number(run->env), "log_build_number");
  rt->spawn(run_shell_echo_test(app), "run_shell_echo_test");
  rt->spawn(init_log_store(run->env), "init_log_store");
  // The two waits of the start are main-loop timers, not sleeps: the splash
  // page paints and animates while they run.
  app->post_after(run->timing.after_tasks, [run] { setup_take_database(run); });
  run->hook_returned = true;
  if (run->error) return err(*run->error);
  return Unit{};
}

}  // namespace vx
