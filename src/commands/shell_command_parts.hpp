#pragma once
// What the shell-command files share: the call as a body sees it, the
// argument readers with the bridge's error texts, and one adder per module
// that puts its bodies into the table.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "config/capabilities.hpp"
#include "commands/command_answer.hpp"
#include "platform/shell/shell.hpp"
#include "records/json_forms/forms.hpp"

namespace vx::commands {

struct ShellCall {
  shell::App& app;
  const std::string& window_label;  // the calling window, given by the shell
  const std::string& command;       // the full "plugin:<module>|<name>"
  const nlohmann::json& args;
  const CapabilityGrant& grant;
};

using ShellCommandBody = std::function<CommandAnswer(const ShellCall&)>;
using ShellCommandTable = std::map<std::string, ShellCommandBody, std::less<>>;

// An argument by its JSON form; a failure is the bridge's argument-error text.
template <class T>
forms::ValueResult<T> shell_arg(const ShellCall& call, std::string_view key) {
  return forms::arg_from_command<T>(call.args, call.command, key);
}

inline CommandAnswer refuse_text(std::string text) {
  return reject_with(nlohmann::json(std::move(text)));
}

inline CommandAnswer answer_unit(const shell::ShellResult<Unit>& r) {
  if (!r) return refuse_text(r.error().display());
  return answer_null();
}

template <class T>
CommandAnswer answer_shell_value(const shell::ShellResult<T>& r) {
  if (!r) return refuse_text(r.error().display());
  return answer_value(nlohmann::json(*r));
}

// A body that answers the same value whatever it is given.
inline ShellCommandBody constant_answer(nlohmann::json value) {
  return [value = std::move(value)](const ShellCall&) { return answer_value(value); };
}
// A body that refuses with the same text.
inline ShellCommandBody constant_refusal(std::string text) {
  return [text = std::move(text)](const ShellCall&) { return refuse_text(text); };
}

// One per module; each adds "plugin:<module>|<name>" entries.
void add_window_commands(ShellCommandTable& table);
void add_app_and_event_commands(ShellCommandTable& table);
void add_path_commands(ShellCommandTable& table);
void add_desktop_commands(ShellCommandTable& table);  // notification, tray, autostart, clipboard
void add_opener_commands(ShellCommandTable& table);   // opener, shell
void add_menu_and_image_commands(ShellCommandTable& table);

}  // namespace vx::commands
