/*
 * Opens the main window and the utility button, hides the splash screen and releases its page, and
 * handles the events of the two windows. Opening, hiding and releasing start from the process-wide
 * app handle and give up when it is missing. Resize events of the main window pass a throttle and
 * end as lines in a replaceable sink. A close request hides the window instead of destroying it,
 * except that the main window ends the program when no tray is available.
 */
#include "logger/call_site.hpp"
#include "program/windows.hpp"

#include <cstdio>
#include <mutex>

#include "session/app_handle.hpp"
#include "session/app_log.hpp"

namespace vx {
namespace {

// Guards g_sink, which can be replaced while a resize line is being written.
std::mutex g_sink_mutex;
LineSink g_sink;

void write_resize_line(const std::string& line) {
  LineSink sink;
  {
    // The sink is copied under the lock and called after its release, so a sink may itself call
    // set_resize_line_sink without deadlock, and a slow one does not hold up a replacement.
    std::lock_guard lock(g_sink_mutex);
    sink = g_sink;
  }
  if (sink) {
    sink(line);
  } else {
    std::printf("%s\n", line.c_str());
    // Flushed for each line so that it shows at once even when standard output is a pipe or a
    // file.
    std::fflush(stdout);
  }
}

// The handle, or the failure each window operation logs and reports.
AppResult<AppHandle> app_for(const std::string& op,
                             CallSite where = CallSite::current()) {
  auto app = get_app_handle();
  if (!app) {
    log_record(op + " get_app_handle Error ", LogLevel::Error, error_object(app.error().display()),
               kSrcLib, where);
    return err(AppError::internal(op + " get_app_handle Error," + app.error().debug_pretty()));
  }
  if (!*app) {
    log_record(op + " get_app_handle not initilised Error ", LogLevel::Error, kSrcLib, where);
    return err(AppError::internal(op + " get_app_handle not initilised Error"));
  }
  // One star opens the result, the next the handle that may be absent in it; both were checked
  // above.
  return **app;
}

}  // namespace

void set_resize_line_sink(LineSink sink) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(sink);
}

// Nothing is returned: a missing handle, a missing window and a failed hide each end in an error
// record.
void hide_splashscreen() {
  // The records name create_main_window: the splash screen goes with it.
  auto app = app_for("create_main_window");
  if (!app) return;
  auto splash = (*app)->get_window("splashscreen");
  if (!splash) {
    log_record("no splashscreen window", LogLevel::Error, kSrcLib);
    return;
  }
  auto hidden = splash->hide();
  if (hidden) {
    log_record("splashscreen closed", LogLevel::Info, kSrcLib);
  } else {
    log_record("splashscreen close error", LogLevel::Error, error_object(hidden.error().display()),
               kSrcLib);
  }
}

void release_splash_page() {
  // Asked directly and not through app_for, so a missing handle or window ends this without a
  // record; only a failed release is logged.
  auto app = get_app_handle();
  if (!app || !*app) return;
  auto splash = (**app)->get_window("splashscreen");
  if (!splash) return;
  if (auto released = splash->release_page(); !released) {
    log_record("splashscreen page release error", LogLevel::Warning,
               error_object(released.error().display()), kSrcLib);
  }
}

AppResult<Unit> create_main_window() {
  auto app = app_for("create_main_window");
  if (!app) return err(std::move(app).error());

  // When there is no primary monitor, or asking for it fails, the width stays empty and
  // main_window_size gives the small size.
  std::optional<std::uint32_t> width;
  double scale = 1.0;
  if (auto primary = (*app)->primary_monitor(); primary && *primary) {
    width = (*primary)->size.width;
    scale = (*primary)->scale_factor;
  }
  // The wanted size; the shell caps it (and the minimum) to the work area of
  // a smaller screen.
  LogicalSize size = main_window_size(width, scale);

  shell::WindowConfig config;
  config.label = "main";
  config.url = shell::WindowUrl::app("index.html");
  config.width = size.width;
  config.height = size.height;
  // The minimum is the small size even when the large one was chosen, so a window opened at
  // 1380x900 can still be shrunk to 1303x855.
  config.min_width = kMainWindowMinSize.width;
  config.min_height = kMainWindowMinSize.height;
  config.resizable = true;
  config.minimizable = true;
  config.fullscreen = false;
  config.decorations = false;
  auto window = (*app)->create_window(std::move(config));
  // A failed creation is returned without a record here, while a missing handle has already been
  // logged by app_for.
  if (!window) return err(AppError::window(window.error().display()));

  (void)(*window)->clear_effects();
  // Shared with the handler, so the interval runs across events. It counts from this moment:
  // resizes in the first 100 ms are dropped.
  auto throttle = std::make_shared<ResizeThrottle>();
  shell::WindowPtr w = *window;
  // The handler lives in the window's own handler list: hold the window
  // weakly so the window does not keep itself alive.
  std::weak_ptr<shell::Window> weak = w;
  w->on_event([weak, throttle](const shell::WindowEvent& e) {
    // Once the window is gone the lock gives null and the event is dropped.
    if (auto locked = weak.lock()) on_main_window_event(locked, throttle, e);
  });
  return Unit{};
}

AppResult<Unit> create_button_utility_window() {
  auto app = app_for("create_button_utility_window");
  if (!app) return err(std::move(app).error());

  const auto& table = (*app)->window_configs();
  if (table.size() < 2) {
    log_record("create_button_utility_window window table Error ", LogLevel::Error,
               error_object("the window table has fewer than two entries"), kSrcLib);
    return err(
        AppError::internal("create_button_utility_window window table has fewer than two entries"));
  }
  // The utility button's settings are the second entry, so the order of the window table matters.
  // The entry is copied, and the changes below do not reach the table.
  shell::WindowConfig config = table[1];
  config.create = false;
  auto window = (*app)->create_window(std::move(config));
  if (!window) return err(AppError::window(window.error().display()));
  shell::WindowPtr w = *window;

  auto monitors = (*app)->available_monitors();
  if (!monitors) {
    log_record("create_button_utility_window all_monitors Error ", LogLevel::Error,
               error_object(monitors.error().display()), kSrcLib);
    // The window exists by now, so a failed monitor query costs only its placement and the call
    // still succeeds.
    return Unit{};
  }
  if (monitors->empty()) {
    // Nothing to place it on: it stays where the shell put it.
    log_record("create_button_utility_window all_monitors empty", LogLevel::Warning, kSrcLib);
  } else {
    // The first monitor in the list is used, which need not be the primary one.
    const auto& first = monitors->front();
    auto width_answer = w->outer_size();
    if (!width_answer) return err(AppError::window(width_answer.error().display()));
    auto height_answer = w->outer_size();
    if (!height_answer) return err(AppError::window(height_answer.error().display()));
    auto pos =
        utility_button_position(first.position.x, first.position.y, first.size.width,
                                first.size.height, width_answer->width, height_answer->height);
    // The shell moves it into the monitor's work area: above a bottom panel
    // taller than the 50 px the rule leaves.
    (void)w->set_position({pos.x, pos.y});
  }
  // Weak for the same reason as in create_main_window: the window's own handler must not keep it
  // alive.
  std::weak_ptr<shell::Window> weak = w;
  w->on_event([weak](const shell::WindowEvent& e) {
    if (auto locked = weak.lock()) on_utility_window_event(locked, e);
  });
  return Unit{};
}

void on_main_window_event(const shell::WindowPtr& window,
                          const std::shared_ptr<ResizeThrottle>& throttle,
                          const shell::WindowEvent& event) {
  switch (event.kind) {
    case shell::WindowEvent::Kind::Resized: {
      // The throttle is asked first, so a resize that comes too soon costs no scale query. An
      // accepted one uses up the interval even if the scale then proves unusable.
      if (!throttle->accept()) return;
      auto scale = window->scale_factor();
      // resize_line divides by the scale and does not check it, so zero, negative and NaN values
      // must stop here.
      if (!scale || !(*scale > 0)) return;
      write_resize_line(resize_line(event.size.width, event.size.height, *scale));
      return;
    }
    case shell::WindowEvent::Kind::CloseRequested: {
      // Prevented first on both paths: the window is then either hidden or goes with the program's
      // exit.
      event.prevent_close();
      // Without a tray host nothing could show a hidden main window again or
      // quit the program: closing it is the way out, as the tray's "Quit" is.
      auto app = get_app_handle();
      // A missing handle is treated as if a tray were there: the window is hidden and the program
      // runs on.
      if (app && *app && !(**app)->tray().available()) {
        log_record("main window closed without a tray host: the program quits", LogLevel::Info,
                   kSrcLib);
        (**app)->exit(0);
        return;
      }
      (void)window->hide();
      return;
    }
    case shell::WindowEvent::Kind::Destroyed:
      log_record("main mainwindow Window destroyed", LogLevel::Info, kSrcLib);
      return;
    default:
      return;
  }
}

// A close request only hides the utility button, with or without a tray host; unlike the main
// window's, it never ends the program.
void on_utility_window_event(const shell::WindowPtr& window, const shell::WindowEvent& event) {
  switch (event.kind) {
    case shell::WindowEvent::Kind::CloseRequested:
      (void)window->hide();
      event.prevent_close();
      return;
    case shell::WindowEvent::Kind::Destroyed:
      log_record("utilitybutton  Window destroyed", LogLevel::Info, kSrcLib);
      return;
    default:
      return;
  }
}

}  // namespace vx
