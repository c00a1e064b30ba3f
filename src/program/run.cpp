/*
 * Drives the program on the calling thread, from the first pause to the exit code. run starts the
 * logger, builds the context and the application, binds the handlers, stays in the application's
 * loop and then calls finish_run. The handlers are bound before the loop starts, since the set-up
 * hook, the invocations and the second starts all arrive through them. A second start is sent out
 * as an event and gives focus to a window.
 */
#include "program/run.hpp"

#include <cstdio>
#include <thread>

#include "base/errors/json_text.hpp"
#include "commands/invoke_handler.hpp"
#include "program/orderly_quit.hpp"
#include "program/setup_app.hpp"
#include "session/app_log.hpp"
#include "session/page_events.hpp"
#include "session/session_state.hpp"
#include "session/shared_state.hpp"

namespace vx {

void show_window(const shell::AppPtr& app) {
  auto windows = app->windows();
  if (windows.empty()) {
    log_record("show_window: no window found", LogLevel::Info, kSrcLib);
    return;
  }
  // The main window once it exists: the first window is the splash screen,
  // hidden for good (and without its page) after the start.
  shell::WindowPtr first = app->get_window("main");
  if (!first) first = windows.front();
  if (auto focused = first->set_focus(); !focused) {
    log_record("show_window: failed to set focus", LogLevel::Info,
               nlohmann::json::object(
                   {{"error", focused.error().display()}, {"window_label", first->label()}}),
               kSrcLib);
  }
}

void on_second_instance(const shell::AppPtr& app, const std::vector<std::string>& args,
                        const std::string& cwd) {
  log_record(
      "single_instance plugin delivered argv and cwd", LogLevel::Info,
      nlohmann::json::object(
          {{"argv", args}, {"cwd", cwd}, {"app.package_info().name", app->info().product_name}}),
      kSrcLib);
  // Fields in their declared order: "args", then "cwd".
  nlohmann::ordered_json payload;
  payload["args"] = args;
  payload["cwd"] = cwd;
  // The replace handler turns bytes that are not valid UTF-8 into U+FFFD; the default strict one
  // would throw, and Linux arguments and paths may hold such bytes. The indent of -1 keeps the
  // text on one line: args of "a" with cwd "/tmp" give {"args":["a"],"cwd":"/tmp"}.
  auto emitted =
      app->emit("single-instance",
                payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  if (!emitted) {
    log_record("single_instance emit single-instance event failed", LogLevel::Info,
               error_object(emitted.error().display()), kSrcLib);
  }
  // Reached even when the emit failed, so a second start still tries to show a window.
  show_window(app);
}

void install_app_handlers(const shell::AppPtr& app, const ApplicationContext& context,
                          std::shared_ptr<ProgramEnv> program) {
  // The application keeps these handlers, so a strong pointer inside them would make it own itself
  // and never be freed. The handlers here lock the weak one at each call and cope with a null
  // result.
  std::weak_ptr<shell::App> weak = app;
  // Both parts share the program's environment, so entries read at each call.
  std::shared_ptr<const StartupEnv> startup(program, &program->startup);
  commands::CommandEnv env{
      weak, app_shared_state(), std::make_shared<const CapabilityTable>(context.capabilities),
      std::shared_ptr<const commands::CommandServices>(program, &program->commands)};
  app->set_second_instance_handler([weak](std::vector<std::string> args, std::string cwd) {
    if (auto a = weak.lock()) on_second_instance(a, args, cwd);
  });
  app->set_setup_hook([weak, startup]() -> Result<Unit, std::string> {
    auto a = weak.lock();
    if (!a) return err(std::string("the application is gone"));
    return setup_app(a, startup);
  });
  app->set_invoke_handler(
      [env](shell::Invocation inv) { return commands::invoke_handler(env, std::move(inv)); });
}

int run(const AppFactory& make_app, std::vector<std::string> argv) {
  // Every environment of the program, bound in one place.
  return run(make_app, std::move(argv), wire_program());
}

// env must not be null: its startup part is used before the context or the application exists.
int run(const AppFactory& make_app, std::vector<std::string> argv,
        std::shared_ptr<ProgramEnv> env) {
  std::this_thread::sleep_for(startup_timing().before_build);
  // A logger that fails to start does not end the run; the error is logged and the start goes on.
  if (auto logger = env->startup.init_logger(); logger) {
    console_log(LogLevel::Info, "logger init done");
  } else {
    console_log(LogLevel::Error, "logger init failed," + logger.error());
  }

  auto context = generate_context();
  if (!context) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                 context.error().c_str());
    return 101;
  }
  shell::AppPtr app = make_app(*context);
  if (!app) {
    std::fprintf(stderr, "error while running the application: the shell could not start\n");
    return 101;
  }
  install_app_handlers(app, *context, env);
  const int code = app->run(std::move(argv));
  // Must follow the loop's return: it closes the database pools, which handlers may still need
  // while the loop runs.
  finish_run();
  return code;
}

}  // namespace vx
