/*
 * Converts between the JSON text that pages exchange with the program and typed values.
 * read_bridge_message sorts an incoming text by its "kind" into an emit, a violation, an invoke or
 * a refusal, and the two answer functions build the reply envelope with "ok" and "value".
 */
#include "platform/shell/linux/bridge_message.hpp"

#include <vector>

#include "platform/shell/shell.hpp"

namespace vx::shell::linux_shell {

namespace {

const char* const kInvalidMessage = "invalid bridge message";

// The text member `key` of `msg`, or nullptr.
const std::string* text_member(const nlohmann::json& msg, const char* key) {
  // A member of another type counts as missing. The pointer refers into `msg` and is valid only
  // while that lives.
  auto it = msg.find(key);
  if (it == msg.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
// throw.
std::string scalar_text(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Arrays and objects through an explicit stack; scalars as the library
// writes them, so the text is the same as a one-call dump.
void append_value(std::string& out, const nlohmann::json& root) {
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
    bool first;
  };
  // Nesting costs heap instead of call stack, so a deeply nested value cannot overflow the latter.
  // For {"a":[1,2]} the object's frame writes the key, the array's frame is pushed and writes 1,2
  // and "]", then the object's frame resumes and writes "}".
  std::vector<Frame> stack;
  auto open = [&](const nlohmann::json& v) {
    if (v.is_object() || v.is_array()) {
      out += v.is_object() ? '{' : '[';
      stack.push_back({&v, v.cbegin(), true});
    } else {
      out += scalar_text(v);
    }
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (!top.first) out += ',';
    top.first = false;
    const nlohmann::json& child = *top.next;
    if (top.container->is_object()) {
      out += scalar_text(nlohmann::json(top.next.key()));
      out += ':';
    }
    // Advanced before open(), whose push_back may move the frames. `child` stays valid because it
    // refers into the JSON tree, not the stack.
    ++top.next;
    open(child);  // may grow the stack: `top` is not used after this
  }
}

}  // namespace

BridgeMessage read_bridge_message(const std::string& text) {
  // With exceptions off, broken text yields a discarded value, which is not an object and so is
  // refused below.
  nlohmann::json msg = nlohmann::json::parse(text, nullptr, false);
  if (!msg.is_object()) return BridgeRefusal{kInvalidMessage};
  const std::string* kind = text_member(msg, "kind");
  if (kind == nullptr) return BridgeRefusal{kInvalidMessage};

  if (*kind == "emit") {
    const std::string* event = text_member(msg, "event");
    if (event == nullptr || !is_valid_event_name(*event)) {
      return BridgeRefusal{kPageEventNameRefusal};
    }
    // A missing or non-text payload becomes an empty string instead of a refusal.
    const std::string* payload = text_member(msg, "payload");
    return BridgeEmit{*event, payload != nullptr ? *payload : ""};
  }

  if (*kind == "violation") {
    auto short_text = [&](const char* key) {
      const std::string* v = text_member(msg, key);
      // A record names what was blocked, not a page's whole address.
      return v != nullptr ? v->substr(0, 64) : std::string();
    };
    return BridgeViolation{short_text("directive"), short_text("blocked")};
  }

  const std::string* cmd = text_member(msg, "cmd");
  if (*kind != "invoke" || cmd == nullptr) return BridgeRefusal{kInvalidMessage};
  BridgeInvoke call{*cmd, nlohmann::json::object()};
  // Absent "args" leave the empty object in place; an explicit null or an array replaces it and is
  // refused below.
  if (auto it = msg.find("args"); it != msg.end()) call.args = std::move(*it);
  if (!call.args.is_object()) {
    return BridgeRefusal{"invalid args for command `" + call.command +
                         "`: the arguments must be an object"};
  }
  return call;
}

// Pastes the text in unparsed, so it must already be one complete JSON value: "[1]" gives
// {"ok":true,"value":[1]}.
std::string bridge_json_text_answer(std::string_view json_text) {
  std::string out = "{\"ok\":true,\"value\":";
  out += json_text;
  out += '}';
  return out;
}

std::string bridge_answer_text(bool ok, const nlohmann::json& value) {
  std::string out = ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
  append_value(out, value);
  out += '}';
  return out;
}

}  // namespace vx::shell::linux_shell
