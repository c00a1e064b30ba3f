// Scripts that run in a web view's top frame before the page's own.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace vx::shell::linux_shell {

// Adds `source` to run at document start in the top frame of every page that
// `manager`'s views load.
void add_document_start_script(WebKitUserContentManager* manager, const std::string& source);

}  // namespace vx::shell::linux_shell
