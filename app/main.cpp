// Program entry: loads ".env", builds the runtime, keeps its handle and runs
// the application on the main thread until it quits.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "lib/run.hpp"
#include "platform/shell/linux/linux_app.hpp"
#include "utils/logger/log_writer.hpp"
#include "utils/runtime/runtime_handle.hpp"
#include "utils/settings/dotenv.hpp"

int main(int argc, char** argv) {
  // A missing, untrusted or unreadable file leaves the environment as it is.
  (void)vx::settings::load_dotenv();

  std::shared_ptr<vx::Runtime> runtime;
  try {
    runtime = std::make_shared<vx::Runtime>();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "failed to create the asynchronous runtime: %s\n", ex.what());
    return 101;
  }
  vx::set_runtime_handle(runtime);

  std::vector<std::string> args(argv, argv + argc);
  bool automation = false;
  for (const auto& a : args) automation = automation || a == "--automation";

  int code = vx::run(
      [automation](const vx::ApplicationContext& context) {
        vx::shell::LinuxAppOptions options;
        options.info = context.info;
        options.windows = context.windows;
        options.automation = automation;
        return vx::shell::make_linux_app(std::move(options));
      },
      std::move(args));
  // The last records (the tray's "Quit" among them) reach the console and the
  // run's file; background tasks end with the process, joining them could
  // wait forever.
  (void)vx::logger::wait_for_writer(std::chrono::milliseconds(500));
  std::fflush(stdout);
  std::_Exit(code);
}
