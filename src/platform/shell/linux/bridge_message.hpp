// The page bridge's wire forms, without GTK: a page's message read into what
// it asks for, and the answer text a page gets back.
//   {"kind":"invoke","cmd":name,"args":{...}} -> {"ok":bool,"value":any}
//   {"kind":"emit","event":name,"payload":text} -> {"ok":bool,"value":any}
//   {"kind":"violation","directive":text,"blocked":text} -> {"ok":true,"value":null}
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace vx::shell::linux_shell {

struct BridgeInvoke {
  std::string command;
  nlohmann::json args;  // an object
};

struct BridgeEmit {
  std::string event;  // a valid event name
  std::string payload;
};

// The page's content-security policy blocked something: the directive and
// the blocked address's scheme (or "inline", "eval").
struct BridgeViolation {
  std::string directive;
  std::string blocked;
};

// A message the bridge answers itself with a refusal.
struct BridgeRefusal {
  std::string text;
};

using BridgeMessage = std::variant<BridgeInvoke, BridgeEmit, BridgeViolation, BridgeRefusal>;

// Reads a page's message text. The arguments are moved out of the parsed
// text, never copied: a page decides how deep they nest, and only the
// command's own argument check (which bounds the depth) may walk them.
BridgeMessage read_bridge_message(const std::string& text);

// The answer text for a page. Written without recursion, so a value of any
// depth cannot exhaust the stack.
std::string bridge_answer_text(bool ok, const nlohmann::json& value);
// A resolving answer whose value is a JSON text the command wrote itself (a
// record in its field order), spliced in as it stands.
std::string bridge_json_text_answer(std::string_view json_text);

}  // namespace vx::shell::linux_shell
