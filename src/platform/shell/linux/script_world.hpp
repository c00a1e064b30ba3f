#pragma once
// Isolated script worlds of a web view: the init scripts, the evaluated
// scripts and the one message handler of a window whose configuration names a
// world run there, apart from the scripts of the site it shows.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/shell/shell.hpp"

namespace vx::shell::linux_shell {

// Adds the configuration's init scripts to the content manager, in order, in
// its script world (the page's own when it names none).
void add_init_scripts(WebKitUserContentManager* ucm, const WindowConfig& config);

// Registers the configuration's world message handler, if any. `config` must
// outlive the content manager's signal (it lives in the window's state).
void connect_world_handler(WebKitUserContentManager* ucm, const WindowConfig& config);

// Evaluates the script in the configuration's world (the page's own when it
// names none); nothing comes back.
void evaluate_in_world(WebKitWebView* view, const WindowConfig& config, const std::string& script);

}  // namespace vx::shell::linux_shell
