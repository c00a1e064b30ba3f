// "plugin:notification|…", "plugin:tray|…", "plugin:autostart|…" and
// "plugin:clipboard-manager|…" on the shell's facilities.
#include "commands/shell_command_parts.hpp"

namespace vx::commands {
namespace {

// The program's one tray icon, as pages name it: its id and resource number.
constexpr const char* kTrayId = "main";
constexpr int kTrayRid = 1;

std::string text_member(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

CommandAnswer show_notification(shell::App& app, const nlohmann::json& options) {
  return answer_unit(
      app.notifier().show(text_member(options, "title"), text_member(options, "body")));
}

std::string permission(shell::App& app) {
  return app.notifier().available() ? "granted" : "denied";
}

// A body on the program's tray icon, named by its resource number.
template <class F>
ShellCommandBody on_tray(F body) {
  return [body](const ShellCall& c) -> CommandAnswer {
    auto rid = shell_arg<nlohmann::json>(c, "rid");
    if (!rid) return refuse_text(rid.error());
    if (!rid->is_number_integer() || rid->get<std::int64_t>() != kTrayRid)
      return refuse_text("tray icon not found");
    return body(c, c.app.tray());
  };
}

// An optional text argument: absent or null clears.
Result<std::optional<std::string>, std::string> optional_text(const ShellCall& c, const char* key) {
  return shell_arg<std::optional<std::string>>(c, key);
}

}  // namespace

void add_desktop_commands(ShellCommandTable& t) {
  auto note = [&](const char* name, ShellCommandBody body) {
    t.emplace(std::string("plugin:notification|") + name, std::move(body));
  };
  note("is_permission_granted",
       [](const ShellCall& c) { return answer_value(c.app.notifier().available()); });
  note("request_permission", [](const ShellCall& c) { return answer_value(permission(c.app)); });
  note("permission_state", [](const ShellCall& c) { return answer_value(permission(c.app)); });
  note("check_permissions", [](const ShellCall& c) {
    return answer_value(nlohmann::json{{"display", permission(c.app)}});
  });
  auto notify = [](const ShellCall& c) -> CommandAnswer {
    auto options = shell_arg<nlohmann::json>(c, "options");
    if (!options) return refuse_text(options.error());
    return show_notification(c.app, *options);
  };
  note("notify", notify);
  note("show", notify);
  note("batch", [](const ShellCall& c) -> CommandAnswer {
    auto list = shell_arg<std::vector<nlohmann::json>>(c, "notifications");
    if (!list) return refuse_text(list.error());
    for (const auto& options : *list) {
      if (auto shown = show_notification(c.app, options); !shown) return shown;
    }
    return answer_null();
  });
  // The desktop's notification service keeps shown notices itself and hands
  // out no ids; nothing is pending or scheduled here.
  note("get_active", constant_answer(nlohmann::json::array()));
  note("get_pending", constant_answer(nlohmann::json::array()));
  note("cancel", constant_answer(nullptr));
  note("remove_active", constant_answer(nullptr));
  // Channels, action types and notification listeners are mobile notions.
  note("create_channel", constant_answer(nullptr));
  note("delete_channel", constant_answer(nullptr));
  note("list_channels", constant_answer(nlohmann::json::array()));
  note("register_action_types", constant_answer(nullptr));
  note("register_listener", constant_answer(nullptr));

  auto tray = [&](const char* name, ShellCommandBody body) {
    t.emplace(std::string("plugin:tray|") + name, std::move(body));
  };
  tray("get_by_id", [](const ShellCall& c) -> CommandAnswer {
    auto id = shell_arg<std::string>(c, "id");
    if (!id) return refuse_text(id.error());
    return *id == kTrayId ? answer_value(kTrayRid) : answer_null();
  });
  // The tray icon and its menu are the program's way back to a hidden
  // window: pages may not add, remove or re-menu it.
  tray("new", constant_refusal("the program keeps one tray icon of its own"));
  tray("remove_by_id", constant_refusal("the program's tray icon cannot be removed"));
  tray("set_menu", constant_refusal("the tray menu is the program's own"));
  tray("set_icon", constant_refusal("the tray icon is the program's own"));
  tray("set_visible", on_tray([](const ShellCall& c, shell::Tray& tr) -> CommandAnswer {
         auto visible = shell_arg<bool>(c, "visible");
         if (!visible) return refuse_text(visible.error());
         return answer_unit(tr.set_visible(*visible));
       }));
  tray("set_title", on_tray([](const ShellCall& c, shell::Tray& tr) -> CommandAnswer {
         auto title = optional_text(c, "title");
         if (!title) return refuse_text(title.error());
         return answer_unit(tr.set_title(*title));
       }));
  tray("set_tooltip", on_tray([](const ShellCall& c, shell::Tray& tr) -> CommandAnswer {
         auto tooltip = optional_text(c, "tooltip");
         if (!tooltip) return refuse_text(tooltip.error());
         return answer_unit(tr.set_tooltip(*tooltip));
       }));
  // A template icon (tinted by the menu bar) and the left-click menu are
  // macOS notions; Linux tray hosts open the menu on any click.
  tray("set_icon_as_template",
       on_tray([](const ShellCall&, shell::Tray&) { return answer_null(); }));
  tray("set_show_menu_on_left_click",
       on_tray([](const ShellCall&, shell::Tray&) { return answer_null(); }));
  // The icon file goes to a private folder the shell makes itself.
  tray("set_temp_dir_path", on_tray([](const ShellCall&, shell::Tray&) { return answer_null(); }));

  t.emplace("plugin:autostart|enable",
            [](const ShellCall& c) { return answer_unit(c.app.autostart().enable()); });
  t.emplace("plugin:autostart|disable",
            [](const ShellCall& c) { return answer_unit(c.app.autostart().disable()); });
  t.emplace("plugin:clipboard-manager|write_text", [](const ShellCall& c) -> CommandAnswer {
    auto text = shell_arg<std::string>(c, "text");
    if (!text) return refuse_text(text.error());
    return answer_unit(c.app.clipboard().write_text(*text));
  });
}

}  // namespace vx::commands
