// "plugin:app|…", "plugin:event|…" and "plugin:resources|…".
#include <atomic>

#include "commands/shell_command_parts.hpp"

namespace vx::commands {
namespace {

// The page's event name, checked as every event to pages is.
Result<std::string, std::string> event_name(const ShellCall& c) {
  auto event = shell_arg<std::string>(c, "event");
  if (!event) return err(std::move(event).error());
  if (!shell::is_valid_event_name(*event)) return err(std::string(shell::kInvalidEventNameText));
  return std::move(*event);
}

std::string payload_text(const ShellCall& c) {
  if (!c.args.is_object() || !c.args.contains("payload")) return "";
  const auto& p = c.args.at("payload");
  if (p.is_null()) return "";
  // Pages hear every payload as a text; a value is written as JSON.
  return p.is_string() ? p.get<std::string>() : p.dump();
}

// emit_to's target: a window label, or {"kind": …, "label": label}.
std::optional<std::string> target_label(const ShellCall& c) {
  if (!c.args.is_object() || !c.args.contains("target")) return std::nullopt;
  const auto& t = c.args.at("target");
  if (t.is_string()) return t.get<std::string>();
  if (t.is_object() && t.contains("label") && t.at("label").is_string())
    return t.at("label").get<std::string>();
  return std::nullopt;
}

}  // namespace

void add_app_and_event_commands(ShellCommandTable& t) {
  t.emplace("plugin:app|version",
            [](const ShellCall& c) { return answer_value(c.app.info().version); });
  t.emplace("plugin:app|name",
            [](const ShellCall& c) { return answer_value(c.app.info().product_name); });
  t.emplace("plugin:app|identifier",
            [](const ShellCall& c) { return answer_value(c.app.info().identifier); });
  t.emplace("plugin:app|shell_version",
            [](const ShellCall& c) { return answer_value(c.app.shell_version()); });
  // The program runs from its build or install folder, not from a bundle
  // format (deb, AppImage) it could name.
  t.emplace("plugin:app|bundle_type", constant_answer(nullptr));
  // Application-level events (a mobile back button) do not exist on a
  // desktop: a listener may be registered and never hears anything.
  t.emplace("plugin:app|register_listener", constant_answer(nullptr));
  t.emplace("plugin:app|remove_listener", constant_answer(nullptr));

  t.emplace("plugin:event|emit", [](const ShellCall& c) -> CommandAnswer {
    auto event = event_name(c);
    if (!event) return refuse_text(event.error());
    return answer_unit(c.app.emit_from_page(c.window_label, *event, payload_text(c)));
  });
  t.emplace("plugin:event|emit_to", [](const ShellCall& c) -> CommandAnswer {
    auto event = event_name(c);
    if (!event) return refuse_text(event.error());
    auto label = target_label(c);
    if (!label)
      return refuse_text(shell::invalid_args_text(c.command, "target", "expected a window label"));
    return answer_unit(c.app.emit_to(*label, *event, payload_text(c)));
  });
  // Events reach every page through the bridge's own listeners; a page that
  // registers here gets an id to unlisten with and the same events.
  t.emplace("plugin:event|listen", [](const ShellCall& c) -> CommandAnswer {
    static std::atomic<std::uint64_t> next{1};
    auto event = event_name(c);
    if (!event) return refuse_text(event.error());
    return answer_value(next++);
  });
  t.emplace("plugin:event|unlisten", [](const ShellCall& c) -> CommandAnswer {
    auto event = event_name(c);
    if (!event) return refuse_text(event.error());
    return answer_null();
  });
  // No command here hands a page a resource (images and menus are refused,
  // the tray icon is the program's own), so there is nothing to close.
  t.emplace("plugin:resources|close", constant_answer(nullptr));
}

}  // namespace vx::commands
