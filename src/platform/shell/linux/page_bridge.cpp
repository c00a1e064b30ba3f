// The page bridge: a page's message in, the native handler's answer back.
#include "platform/shell/linux/app_origin.hpp"
#include "platform/shell/linux/bridge_message.hpp"
#include "platform/shell/linux/linux_app_state.hpp"

namespace vx::shell::linux_shell {

namespace {

// Holds one reference to each object. Copies of the struct share those references, and it has no
// destructor, so send_reply() is what releases them.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCValue* message;  // keeps its JavaScript context alive for the answer
};

// Run this once for each PendingReply, on the main loop's thread: it drops both references, so the
// pointers must not be used afterwards. The message is released last because the context comes
// from it.
void send_reply(PendingReply p, const std::string& text) {
  JSCContext* ctx = jsc_value_get_context(p.message);
  JSCValue* value = jsc_value_new_string(ctx, text.c_str());
  webkit_script_message_reply_return_value(p.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(p.reply);
  g_object_unref(p.message);
}

std::string message_text(JSCValue* message) {
  // A message that is not a string becomes empty text, and read_bridge_message() decides what to
  // answer.
  if (!jsc_value_is_string(message)) return {};
  char* text = jsc_value_to_string(message);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// The answer may come from any thread; it is handed back on the main loop.
void deliver_reply(const std::shared_ptr<PendingReply>& shared, std::string text) {
  // True on the thread that is running the main loop, where the answer goes out at once instead of
  // waiting for another turn.
  if (g_main_context_is_owner(g_main_context_default())) {
    send_reply(*shared, text);
  } else {
    MainThread::post([shared, text = std::move(text)]() { send_reply(*shared, text); });
  }
}

// Both ways of answering, value and ready JSON text, share one PendingReply, which stays alive as
// long as either callback does.
InvokeReply reply_for(const std::string& command, PendingReply pending) {
  auto shared = std::make_shared<PendingReply>(pending);
  InvokeReply reply(command, [shared](bool ok, nlohmann::json value) {
    deliver_reply(shared, bridge_answer_text(ok, value));
  });
  // A record answer reaches the page's JSON.parse with its fields in order.
  reply.set_text_sink([shared](std::string json_text) {
    deliver_reply(shared, bridge_json_text_answer(json_text));
  });
  return reply;
}

}  // namespace

// Each path returns TRUE to claim the message, though a command's answer may be sent after this
// handler has returned.
gboolean LinuxApp::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto& st = *static_cast<WinState*>(data);
  LinuxApp* self = st.app;
  // WebKit lends both arguments for the duration of the signal only, so references are taken
  // before anything can answer later.
  PendingReply pending{webkit_script_message_reply_ref(reply), JSC_VALUE(g_object_ref(message))};

  // Only our own pages may talk to the native side, whatever the window.
  if (st.destroyed || st.view == nullptr || !is_app_origin(webkit_web_view_get_uri(st.view))) {
    self->options_.report("Command from a page outside the program refused", ReportLevel::Warning,
                          nlohmann::json{{"window_label", st.label}});
    send_reply(pending, bridge_answer_text(false, "commands are not allowed for this page"));
    return TRUE;
  }

  BridgeMessage read = read_bridge_message(message_text(message));
  if (auto* refusal = std::get_if<BridgeRefusal>(&read)) {
    send_reply(pending, bridge_answer_text(false, refusal->text));
    return TRUE;
  }
  if (auto* violation = std::get_if<BridgeViolation>(&read)) {
    self->options_.report("Page policy violation", ReportLevel::Warning,
                          nlohmann::json{{"blocked", violation->blocked},
                                         {"directive", violation->directive},
                                         {"window_label", st.label}});
    // The page only reported something, so it gets a success with a null value.
    send_reply(pending, bridge_answer_text(true, nullptr));
    return TRUE;
  }
  if (auto* emitted = std::get_if<BridgeEmit>(&read)) {
    // Answered before dispatching, so the page's reply does not depend on what the event's
    // listeners do.
    send_reply(pending, bridge_answer_text(true, nullptr));
    self->dispatch_page_event(emitted->event, emitted->payload, st.label);
    return TRUE;
  }

  // std::get throws for any other alternative, and this line is outside the try below, so a new
  // message kind needs its own branch above.
  auto& call = std::get<BridgeInvoke>(read);
  InvokeReply answer = reply_for(call.command, pending);
  bool handled = false;
  if (self->invoke_handler_) {
    try {
      handled =
          self->invoke_handler_(Invocation{st.label, call.command, std::move(call.args), answer});
    } catch (const std::exception& e) {
      // Exceptions are turned into rejections here because they must not unwind through the C code
      // that emitted the signal.
      answer.reject(std::string("command ") + call.command + " failed: " + e.what());
      return TRUE;
    } catch (...) {
      answer.reject("command " + call.command + " failed");
      return TRUE;
    }
  }
  // Also reached when no invoke handler is set, since handled then stays false.
  if (!handled) answer.reject("command " + call.command + " not found");
  return TRUE;
}

}  // namespace vx::shell::linux_shell
