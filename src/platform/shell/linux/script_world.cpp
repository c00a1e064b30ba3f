/*
 * Connects a window's configuration to WebKit's script worlds: scripts go in at document start or
 * on demand, and messages come out through one handler that can reply. A message becomes text for
 * the configured handler, together with a function that carries the answer back. That function may
 * be called on another thread, so the WebKit objects wait in a shared record that is used and
 * released on the main loop. The signal keeps a bare pointer to the configuration, which therefore
 * has to stay at its address.
 */
#include "platform/shell/linux/script_world.hpp"

#include <jsc/jsc.h>

#include <memory>

#include "platform/shell/linux/main_thread.hpp"

namespace vx::shell::linux_shell {
namespace {

const char* world_or_null(const WindowConfig& config) {
  return config.script_world.empty() ? nullptr : config.script_world.c_str();
}

// Holds one reference to each object until answer_on_main releases them; a null reply marks the
// message as answered.
struct PendingWorldReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCValue* message = nullptr;  // keeps its JavaScript context alive for the answer
};

void answer_on_main(const std::shared_ptr<PendingWorldReply>& pending, const std::string& text) {
  // A second answer to the same message ends here, since the first one cleared the pointers and
  // gave up the references.
  if (pending->reply == nullptr) return;
  JSCContext* ctx = jsc_value_get_context(pending->message);
  // The answer is a JSON text: the page gets it as a value (a text that does
  // not read as JSON stays a string).
  JSCValue* value = text.empty() ? nullptr : jsc_value_new_from_json(ctx, text.c_str());
  // The text {"a":1} reaches the page as an object, while hello, which is not JSON, arrives as the
  // string "hello". Empty text skips the parser and becomes an empty string.
  if (value == nullptr || jsc_value_is_undefined(value)) {
    if (value != nullptr) g_object_unref(value);
    value = jsc_value_new_string(ctx, text.c_str());
  }
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->message);
  pending->reply = nullptr;
  pending->message = nullptr;
}

gboolean on_world_message(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer data) {
  const auto* config = static_cast<const WindowConfig*>(data);
  auto pending = std::make_shared<PendingWorldReply>();
  // Both objects belong to the signal emission, so own references are needed for an answer given
  // after this function returns.
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->message = JSC_VALUE(g_object_ref(message));
  // A message is a JSON text, or a value that is written as one.
  std::string text;
  if (jsc_value_is_string(message)) {
    char* s = jsc_value_to_string(message);
    text = s != nullptr ? s : "";
    g_free(s);
  } else if (jsc_value_is_object(message)) {
    char* s = jsc_value_to_json(message, 0);
    text = s != nullptr ? s : "";
    g_free(s);
  }
  if (!config->world_handler) {
    answer_on_main(pending, "");
    return TRUE;
  }
  // Answered once, on the main loop, whichever thread the handler answers on.
  auto answer = [pending](std::string reply_text) {
    // Owning the default context means this thread is running the main loop, so the answer can go
    // out at once; other threads post it.
    if (g_main_context_is_owner(g_main_context_default())) {
      answer_on_main(pending, reply_text);
    } else {
      MainThread::post([pending, reply_text]() { answer_on_main(pending, reply_text); });
    }
  };
  config->world_handler(std::move(text), std::move(answer));
  // TRUE tells WebKit that the message is handled and that the reply may still come later.
  return TRUE;
}

}  // namespace

void add_init_scripts(WebKitUserContentManager* ucm, const WindowConfig& config) {
  for (const auto& source : config.init_scripts) {
    WebKitUserScript* us =
        config.script_world.empty()
            ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               config.script_world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
  }
}

void connect_world_handler(WebKitUserContentManager* ucm, const WindowConfig& config) {
  // Both names are needed: with only one of them set, no handler is registered and messages go
  // nowhere.
  if (config.world_handler_name.empty() || config.script_world.empty()) return;
  webkit_user_content_manager_register_script_message_handler_with_reply(
      ucm, config.world_handler_name.c_str(), config.script_world.c_str());
  // The part after "::" is the signal detail, so messages to other handlers of this manager, such
  // as the bridge, do not come here.
  std::string signal = "script-message-with-reply-received::" + config.world_handler_name;
  g_signal_connect(ucm, signal.c_str(), G_CALLBACK(&on_world_message),
                   const_cast<WindowConfig*>(&config));
}

void evaluate_in_world(WebKitWebView* view, const WindowConfig& config, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      world_or_null(config), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vx::shell::linux_shell
