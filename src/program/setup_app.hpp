#pragma once
// The start-up hook and the small start-up tasks it starts.
#include <chrono>
#include <memory>
#include <string>

#include "base/errors/result.hpp"
#include "base/runtime/runtime.hpp"
#include "platform/shell/shell.hpp"
#include "program/startup_env.hpp"

namespace vx::extension_link {
class ExtensionLink;
}

namespace vx {

// The pauses of the start: before run builds the application, and the two of
// the start-up hook. The hook's two are main-loop timers: its later steps run
// from them on the main thread, and the windows keep painting meanwhile.
struct StartupTiming {
  std::chrono::milliseconds before_build{1000};
  std::chrono::milliseconds after_tasks{1000};
  std::chrono::milliseconds after_tables{1000};
};
void set_startup_timing(StartupTiming timing);
StartupTiming startup_timing();

// Runs once on the main thread when the shell's loop is ready; returns after
// its first steps, the rest follow from main-loop timers. An error text ends
// the start ("Failed to setup app: " + text, printed by the shell); a step
// that fails after the hook returned prints the same and exits with 101.
// Every step calls what it needs through env.
Result<Unit, std::string> setup_app(const shell::AppPtr& app,
                                    std::shared_ptr<const StartupEnv> env);

// "2.1.0-release.20260402.33-<BUILDNUMBER or unknown>".
std::string version_label();

Task<void> log_build_number(std::shared_ptr<const StartupEnv> env);
Task<void> run_shell_echo_test(shell::AppPtr app);
Task<void> init_log_store(std::shared_ptr<const StartupEnv> env);
Task<void> run_init_process(std::shared_ptr<const StartupEnv> env);
void on_app_close(const std::string& payload, const std::string& window_label);

}  // namespace vx
