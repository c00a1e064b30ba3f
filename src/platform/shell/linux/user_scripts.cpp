/*
 * Wraps a source text in a WebKit user script and hands it to a content manager, which keeps its
 * own reference, so ours is dropped.
 */
#include "platform/shell/linux/user_scripts.hpp"

namespace vx::shell::linux_shell {

void add_document_start_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace vx::shell::linux_shell
