// Start and end of the Linux shell: GTK, the GApplication that makes the
// program single-instance, the start windows and the setup hook.
#include <cstdio>
#include <cstdlib>

#include "platform/shell/linux/linux_app_state.hpp"
#include "platform/shell/linux/quit_signals.hpp"
#include "platform/shell/linux/window_icons.hpp"

namespace vx::shell::linux_shell {

int LinuxApp::run(std::vector<std::string> argv) {
  if (!main_.is_main()) {
    std::fprintf(stderr, "the desktop shell must run on the main thread\n");
    return 1;
  }
  for (const auto& a : argv) {
    if (a == "--automation") automation_ = true;
  }
  automation_ = automation_ || options_.automation;
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") == nullptr) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    options_.report("No display: the desktop shell cannot open windows", ReportLevel::Error);
    return 1;
  }
  int flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  // Automation runs are non-unique so they never hand over to a running
  // instance; a test that checks the hand-over itself asks for it.
  bool unique = options_.single_instance &&
                (!automation_ || std::getenv("VORMILEX_AUTOMATION_SINGLE_INSTANCE") != nullptr);
  if (unique) {
    // Without a session bus GApplication cannot register and would not
    // start at all: run without the hand-over instead.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
      options_.report("No session bus: single instance is off", ReportLevel::Warning,
                      nlohmann::json{{"error", error != nullptr ? error->message : ""}});
      g_clear_error(&error);
      unique = false;
    } else {
      g_object_unref(bus);
    }
  }
  if (!unique) flags |= G_APPLICATION_NON_UNIQUE;
  app_ =
      gtk_application_new(options_.info.identifier.c_str(), static_cast<GApplicationFlags>(flags));
  g_signal_connect(app_, "command-line", G_CALLBACK(&LinuxApp::on_command_line), this);
  // The end of the desktop session quits the application like "Quit" does.
  g_object_set(app_, "register-session", TRUE, nullptr);
  install_quit_signals([weak = weak_from_this(), report = options_.report](const char* signal_name) {
    report("Quit requested", ReportLevel::Info, nlohmann::json{{"signal", signal_name}});
    if (auto self = weak.lock()) self->exit(0);
  });

  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(app_), static_cast<int>(argv.size()), cargv.data());
  bool remote = g_application_get_is_registered(G_APPLICATION(app_)) &&
                g_application_get_is_remote(G_APPLICATION(app_));
  remove_quit_signals();
  main_.set_running(false);
  // Drain what the loop still holds (replies, posted work) before teardown.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  tray_.stop_following_host();
  tray_.remove_icon_files();
  if (remote || !started_) return status;
  return exit_code_;
}

void LinuxApp::exit(int code) {
  exit_code_ = code;
  MainThread::post([weak = weak_from_this()]() {
    if (auto self = weak.lock(); self && self->app_ != nullptr) {
      self->main_.set_running(false);
      g_application_quit(G_APPLICATION(self->app_));
    }
  });
}

gint LinuxApp::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer data) {
  auto* self = static_cast<LinuxApp*>(data);
  if (g_application_command_line_get_is_remote(cmdline)) {
    gint argc = 0;
    gchar** args = g_application_command_line_get_arguments(cmdline, &argc);
    std::vector<std::string> list;
    for (gint i = 0; i < argc; ++i) list.emplace_back(args[i]);
    g_strfreev(args);
    const gchar* cwd = g_application_command_line_get_cwd(cmdline);
    if (self->second_instance_) self->second_instance_(std::move(list), cwd != nullptr ? cwd : "");
    return 0;
  }
  if (!self->started_) {
    self->started_ = true;
    g_application_hold(G_APPLICATION(self->app_));
    self->start_primary();
  }
  return 0;
}

void LinuxApp::start_primary() {
  main_.set_running(true);
  // Before any window: a close decides by it.
  tray_.follow_host();
  if (!options_.window_icons_png.empty()) {
    if (auto icons = set_default_window_icons(options_.window_icons_png); !icons) {
      options_.report("Default window icon not set", ReportLevel::Error,
                      nlohmann::json{{"error", icons.error()}});
    }
  }
  ensure_web_context();
  for (const auto& config : options_.windows) {
    if (!config.create) continue;
    auto r = create_on_main(config);
    if (!r) {
      options_.report("Failed to create window", ReportLevel::Error,
                      nlohmann::json{{"error", r.error().message}, {"label", config.label}});
    }
  }
  if (setup_) {
    auto r = setup_();
    if (!r) {
      std::fprintf(stderr, "%s\n", setup_failure_text(r.error()).c_str());
      exit_code_ = kSetupFailureExitCode;
      main_.set_running(false);
      g_application_quit(G_APPLICATION(app_));
    }
  }
}

}  // namespace vx::shell::linux_shell
