#pragma once
// Running a shell in a test the way the program runs it: the main loop on the
// test's thread, the test's body on a worker started by the setup hook.
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/shell/shell.hpp"

namespace vx::shell::test_runs {

// Runs `app`; `body` runs on a worker thread while the main loop turns, then
// the app exits with 0. Gives run()'s exit code.
inline int run_with(App& app, std::function<void(App&)> body,
                    std::string program = "vormilex-test") {
  std::thread worker;
  app.set_setup_hook([&]() -> vx::Result<vx::Unit, std::string> {
    worker = std::thread([&]() {
      body(app);
      app.exit(0);
    });
    return vx::Unit{};
  });
  int rc = app.run({std::move(program)});
  if (worker.joinable()) worker.join();
  return rc;
}

// A window showing one of our pages, small enough for a test display.
inline WindowConfig page_window(std::string label, std::string page, bool bridge = true) {
  WindowConfig c;
  c.label = std::move(label);
  c.url = WindowUrl::app(std::move(page));
  c.title = "Vormilex Desktop";
  c.width = 400;
  c.height = 300;
  c.bridge = bridge;
  return c;
}

// An application id no other test run holds, so single-instance hand-overs
// never cross between tests.
inline std::string unique_app_id(const std::string& what) {
  static int n = 0;
  return "com.kastorvin.vormilex." + what + std::to_string(::getpid()) + "n" + std::to_string(++n);
}

}  // namespace vx::shell::test_runs
