// Program entry: loads ".env", builds the runtime, keeps its handle and runs
// the application on the main thread until it quits; then stops the runtime
// and exits with the application's code.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program/run.hpp"
#include "program/shell_log.hpp"
#include "platform/shell/linux/linux_app.hpp"
#include "program_icons.hpp"
#include "logger/write_log_record.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "base/settings/dotenv.hpp"
#include "base/settings/env_settings.hpp"

namespace {

constexpr const char* kLogFile = "app";

void log_setting_warning(const std::string& message, const std::string& name,
                         const std::string& value) {
  vx::write_log_record(message, vx::LogLevel::Warning,
                       nlohmann::json{{"name", name}, {"value", value}}, kLogFile, __LINE__);
}

// Worker threads may sit in a blocking call (an HTTP request waits up to its
// time-out): the runtime gets a moment to stop, the exit does not wait longer.
void stop_runtime(std::shared_ptr<vx::Runtime> runtime, std::chrono::milliseconds max) {
  auto stopped = std::make_shared<std::promise<void>>();
  auto done = stopped->get_future();
  std::thread([runtime = std::move(runtime), stopped] {
    runtime->shutdown();
    stopped->set_value();
  }).detach();
  (void)done.wait_for(max);
}

}  // namespace

int main(int argc, char** argv) {
  // A missing, untrusted or unreadable file leaves the environment as it is.
  const vx::settings::DotenvResult dotenv = vx::settings::load_dotenv();

  std::shared_ptr<vx::Runtime> runtime;
  try {
    runtime = std::make_shared<vx::Runtime>();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "failed to create the asynchronous runtime: %s\n", ex.what());
    return 101;
  }
  vx::set_runtime_handle(runtime);

  // The lines the reader skipped, now that records can be written.
  for (const auto& w : dotenv.warnings) {
    vx::write_log_record(
        "Line of .env skipped", vx::LogLevel::Warning,
        nlohmann::json{{"path", dotenv.path ? dotenv.path->string() : std::string()},
                       {"line", w.line},
                       {"reason", w.reason}},
        kLogFile, __LINE__);
  }
  vx::settings::set_setting_warning_sink(&log_setting_warning);

  std::vector<std::string> args(argv, argv + argc);
  bool automation = false;
  for (const auto& a : args) automation = automation || a == "--automation";

  int code = vx::run(
      [automation](const vx::ApplicationContext& context) {
        vx::shell::LinuxAppOptions options;
        options.info = context.info;
        options.windows = context.windows;
        options.automation = automation;
        options.report = vx::shell_log_reporter();
        for (const auto& icon : vx::program_icons()) {
          options.window_icons_png.push_back(icon.png);
          // Panels draw the tray icon small; the host scales a larger one down.
          if (icon.size == 64) options.icon_png = icon.png;
        }
        return vx::shell::make_linux_app(std::move(options));
      },
      std::move(args));
  // run has flushed the logs and closed the pools.
  vx::settings::set_setting_warning_sink(nullptr);
  stop_runtime(std::move(runtime), std::chrono::seconds(2));
  std::fflush(stdout);
  std::fflush(stderr);
  // Background threads (the key's listener, a runtime thread in a long
  // blocking call) end with the process; static destructors are not run
  // under them.
  std::_Exit(code);
}
