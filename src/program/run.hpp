#pragma once
// The library's entry: builds the application on the desktop shell and runs
// its loop on the calling (main) thread until the application exits.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "platform/shell/shell.hpp"
#include "program/wiring.hpp"

namespace vx::extension_link {
class ExtensionLink;
}

namespace vx {

// Makes the shell's application from the built-in context.
using AppFactory = std::function<shell::AppPtr(const ApplicationContext&)>;

// Gives the process's exit code: the application's own (0 after "Quit", a
// quit signal or the end of the session; 101 after a failed start), or 101
// when the application context cannot be built. The logs are flushed and the
// pools closed before it returns (finish_run).
int run(const AppFactory& make_app, std::vector<std::string> argv);
// The same with the given environment in place of the program's own.
int run(const AppFactory& make_app, std::vector<std::string> argv, std::shared_ptr<ProgramEnv> env);

// Registers the start-up hook, the command dispatcher and the second-start
// callback on the application, each with its part of env. Part of run;
// separate so tests can drive it with an environment of their own.
void install_app_handlers(const shell::AppPtr& app, const ApplicationContext& context,
                          std::shared_ptr<ProgramEnv> env);

void on_second_instance(const shell::AppPtr& app, const std::vector<std::string>& args,
                        const std::string& cwd);
void show_window(const shell::AppPtr& app);

}  // namespace vx
