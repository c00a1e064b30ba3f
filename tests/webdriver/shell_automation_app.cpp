// A small program on the desktop shell with the stand-in pages, for the
// WebDriver tests: the splash screen from the window table, then "main" and
// "utilitybutton" from the setup hook. Its commands:
//   echo {any}          -> {"label": calling window, "args": the arguments}
//   emitback {"event"}  -> null, then the event to every page, payload "pong"
#include <cstdio>
#include <string>
#include <vector>

#include "platform/shell/linux/linux_app.hpp"
#include "support/standin_assets.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;

int main(int argc, char** argv) {
  LinuxAppOptions options;
  options.report = vx::shell_log_reporter();  // the shell's records, as in the program
  options.info.identifier = "com.kastorvin.vormilex.automationtest";
  WindowConfig splash;
  splash.label = "splashscreen";
  splash.create = true;
  splash.url = WindowUrl::app("splashscreen.html");
  splash.title = "Vormilex Desktop";
  splash.width = 500;
  splash.height = 400;
  options.windows.push_back(splash);
  options.single_instance = false;
  options.assets = standin_assets();

  AppPtr app = make_linux_app(std::move(options));
  app->set_invoke_handler([&app](Invocation inv) {
    if (inv.command == "echo") {
      inv.reply.resolve({{"label", inv.window_label}, {"args", inv.args}});
      return true;
    }
    if (inv.command == "emitback" && inv.args.contains("event") && inv.args["event"].is_string()) {
      inv.reply.resolve(nullptr);
      (void)app->emit(inv.args["event"].get<std::string>(), "pong");
      return true;
    }
    return false;
  });
  app->set_setup_hook([&app]() -> vx::Result<vx::Unit, std::string> {
    for (auto [label, page] :
         {std::pair{"main", "index.html"}, std::pair{"utilitybutton", "utilityButton.html"}}) {
      WindowConfig c;
      c.label = label;
      c.url = WindowUrl::app(page);
      c.title = "Vormilex Desktop";
      c.width = 400;
      c.height = 300;
      auto w = app->create_window(c);
      if (!w) return vx::err(w.error().message);
    }
    // A hidden window can be driven too.
    WindowConfig form;
    form.label = "utilitybuttonform";
    form.url = WindowUrl::app("utilityButtonForms.html");
    form.title = "Vormilex Desktop";
    form.visible = false;
    if (auto w = app->create_window(form); !w) return vx::err(w.error().message);
    return vx::Unit{};
  });
  int code = app->run(std::vector<std::string>(argv, argv + argc));
  app.reset();
  return code;
}
