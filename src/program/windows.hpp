#pragma once
// The windows the native side opens at start-up (the main window, the
// utility button), hiding the splash screen, and the handlers of their events.
// (The credential view's handler lives with the credential view.)
#include <functional>
#include <memory>
#include <string>

#include "platform/shell/shell.hpp"
#include "program/window_geometry.hpp"
#include "base/errors/app_error.hpp"

namespace vx {

void hide_splashscreen();
// Once the main window shows: the hidden splash screen keeps its window but
// lets its page go, which is never shown again and would keep its memory.
void release_splash_page();
AppResult<Unit> create_main_window();
AppResult<Unit> create_button_utility_window();

// Where the main window's resize lines go; standard output unless replaced.
using LineSink = std::function<void(const std::string&)>;
void set_resize_line_sink(LineSink sink);

void on_main_window_event(const shell::WindowPtr& window,
                          const std::shared_ptr<ResizeThrottle>& throttle,
                          const shell::WindowEvent& event);
void on_utility_window_event(const shell::WindowPtr& window, const shell::WindowEvent& event);

}  // namespace vx
