#pragma once
// The library's entry: builds the application on the desktop shell and runs
// its loop on the calling (main) thread until the application exits.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "platform/shell/shell.hpp"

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

// The program's extension link on the runtime of RUNTIME_HANDLE, bound to the
// URL detection hand-off, the page events and the login token; null while
// no runtime is stored.
std::shared_ptr<extension_link::ExtensionLink> make_extension_link();

// Registers the start-up hook, the command dispatcher and the second-start
// callback on the application; the commands and the start-up reach the
// extension link given, if any. Part of run; separate so tests can drive it.
void install_app_handlers(const shell::AppPtr& app, const ApplicationContext& context,
                          std::shared_ptr<extension_link::ExtensionLink> extension_link = {});

void on_second_instance(const shell::AppPtr& app, const std::vector<std::string>& args,
                        const std::string& cwd);
void show_window(const shell::AppPtr& app);

}  // namespace vx
