// "plugin:window|…": the calling window's operations, or those of the window
// named by the argument "label". Sizes and positions are physical pixels.
#include <cmath>
#include <limits>

#include "commands/shell_command_parts.hpp"

namespace vx::commands {
namespace {

using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::WindowPtr;

// nlohmann/json reads a brace list of pairs that each start with a string as an object, so this is
// {"x": …, "y": …} and not an array of arrays. The helpers below rely on the same rule.
nlohmann::json position_json(const PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }
nlohmann::json size_json(const PhysicalSize& s) {
  return {{"width", s.width}, {"height", s.height}};
}

nlohmann::json monitor_json(const shell::Monitor& m) {
  return {
      {"name", m.name},
      {"position", position_json(m.position)},
      {"size", size_json(m.size)},
      {"workArea",
       {{"position", position_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}}},
      {"scaleFactor", m.scale_factor}};
}

nlohmann::json optional_monitor_json(const std::optional<shell::Monitor>& m) {
  return m ? monitor_json(*m) : nlohmann::json(nullptr);
}

// A "label" that is missing, empty or not a string falls back to the calling window instead of
// being refused. The result can be null, which on_window checks before it runs a body.
WindowPtr target_window(const ShellCall& c) {
  std::string label = c.window_label;
  if (c.args.is_object()) {
    auto it = c.args.find("label");
    if (it != c.args.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      label = it->get<std::string>();
  }
  return c.app.get_window(label);
}

// A body on the target window; a missing window is refused.
template <class F>
ShellCommandBody on_window(F body) {
  // The body is captured by value because the returned function is stored in the command table and
  // runs long after on_window has returned.
  return [body](const ShellCall& c) -> CommandAnswer {
    WindowPtr w = target_window(c);
    if (!w) return refuse_text("window not found");
    return body(c, *w);
  };
}

// A flag of the window's state.
ShellCommandBody flag(bool shell::WindowFlags::*member) {
  // Reads the whole set of flags anew at each call and picks one through the member pointer, so
  // nothing is cached between calls.
  return on_window([member](const ShellCall&, shell::Window& w) -> CommandAnswer {
    auto f = w.flags();
    if (!f) return refuse_text(f.error().display());
    return answer_value((*f).*member);
  });
}

// Two coordinates of a "value": {"a": n, "b": n} in physical pixels, or the
// tagged {"Physical": {...}} / {"Logical": {...}} (logical is multiplied by
// the window's scale factor); or the two numbers beside each other at the
// top level of the arguments.
struct Pair {
  double a = 0;
  double b = 0;
};

// Both numbers come back in physical pixels whichever form was sent. With a scale factor of 1.5,
// {"Logical": {"width": 800, "height": 600}} gives 1200 and 900. The range is left to the callers,
// since sizes and positions have different limits.
Result<Pair, std::string> read_pair(const ShellCall& c, shell::Window& w, const char* a,
                                    const char* b) {
  auto bad = [&](const std::string& why) {
    return shell::invalid_args_text(c.command, "value", why);
  };
  // Only the first name is looked for here. Arguments with "x" but no "y" pass this test and are
  // refused further down with the message about expected numbers.
  if (!c.args.is_object() || (!c.args.contains("value") && !c.args.contains(a)))
    return err(shell::invalid_args_text(c.command, "value",
                                        shell::missing_key_reason(c.command, "value")));
  // The pages' own window helpers pass the two numbers at the top level.
  const nlohmann::json* v = c.args.contains("value") ? &c.args.at("value") : &c.args;
  double scale = 1;
  // A tag counts only as the object's sole key, so a plain {"x": 1, "y": 2} is left alone. From
  // here on v points at the inner object, still inside c.args, so nothing is copied.
  if (v->is_object() && v->size() == 1 && (v->contains("Logical") || v->contains("Physical"))) {
    if (v->contains("Logical")) {
      auto s = w.scale_factor();
      if (!s) return err(s.error().display());
      scale = *s;
      v = &v->at("Logical");
    } else {
      v = &v->at("Physical");
    }
  }
  // Checked after the tag is removed, so that {"Physical": 5} is refused as well as a bare number.
  if (!v->is_object())
    return err(bad(std::string("expected an object with `") + a + "` and `" + b + "`"));
  // Uses v and scale by reference, so it must come after the tag handling has settled both. A
  // missing key, a value that isn't a number and one that isn't finite all give nullopt.
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = v->find(key);
    if (it == v->end() || !it->is_number()) return std::nullopt;
    double d = it->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d * scale;
  };
  auto x = number(a);
  auto y = number(b);
  if (!x || !y) return err(bad(std::string("expected numbers `") + a + "` and `" + b + "`"));
  return Pair{*x, *y};
}

// A double holds each 32-bit integer exactly, so the limits compare without rounding, and NaN
// fails both tests. It must run before the cast in set_position: 2147483647.4 is already refused,
// so rounding can't step past the limit.
bool fits_int32(double d) {
  return d >= std::numeric_limits<std::int32_t>::min() &&
         d <= std::numeric_limits<std::int32_t>::max();
}

CommandAnswer set_size(const ShellCall& c, shell::Window& w) {
  auto pair = read_pair(c, w, "width", "height");
  if (!pair) return refuse_text(pair.error());
  // Written as the negation of what is accepted, so that a NaN, for which each comparison is
  // false, is refused too.
  if (!(pair->a >= 1 && pair->b >= 1 && pair->a <= 65535 && pair->b <= 65535))
    return refuse_text(shell::invalid_args_text(c.command, "value", "size out of range"));
  // The shell sizes in logical units; the page gives physical pixels.
  auto scale = w.scale_factor();
  if (!scale) return refuse_text(scale.error().display());
  // 1500 by 900 physical pixels at a scale of 1.5 become 1000 by 600 logical units. A scale of
  // zero or less counts as 1, which keeps the division defined.
  const double s = *scale > 0 ? *scale : 1;
  return answer_unit(w.set_size({pair->a / s, pair->b / s}));
}

CommandAnswer set_position(const ShellCall& c, shell::Window& w) {
  auto pair = read_pair(c, w, "x", "y");
  if (!pair) return refuse_text(pair.error());
  if (!fits_int32(pair->a) || !fits_int32(pair->b))
    return refuse_text(shell::invalid_args_text(c.command, "value", "position out of range"));
  // lround rounds halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
  return answer_unit(w.set_position({static_cast<std::int32_t>(std::lround(pair->a)),
                                     static_cast<std::int32_t>(std::lround(pair->b))}));
}

CommandAnswer toggle_maximize(const ShellCall&, shell::Window& w) {
  // The state is read first; if that fails, the window is left as it is, because there is no
  // telling which way to toggle.
  auto m = w.is_maximized();
  if (!m) return refuse_text(m.error().display());
  return answer_unit(*m ? w.unmaximize() : w.maximize());
}

// Answers the first monitor that contains the point, or null when the point lies on none of them.
// The point is compared with the monitors' physical position and size, not with their work areas.
CommandAnswer monitor_from_point(const ShellCall& c) {
  auto x = shell_arg<nlohmann::json>(c, "x");
  auto y = shell_arg<nlohmann::json>(c, "y");
  if (!x) return refuse_text(x.error());
  if (!y) return refuse_text(y.error());
  if (!x->is_number() || !y->is_number())
    return refuse_text(shell::invalid_args_text(c.command, "x", "expected numbers `x` and `y`"));
  const double px = x->get<double>();
  const double py = y->get<double>();
  auto all = c.app.available_monitors();
  if (!all) return refuse_text(all.error().display());
  for (const auto& m : *all) {
    // The left and top edges belong to the monitor, the right and bottom ones don't. With two
    // monitors 1920 wide side by side, x = 1920 is on the second only. The double() makes the sum
    // a floating-point one, so it can't overflow an integer.
    if (px >= m.position.x && py >= m.position.y && px < m.position.x + double(m.size.width) &&
        py < m.position.y + double(m.size.height))
      return answer_value(monitor_json(m));
  }
  return answer_null();
}

// A window that a page builds: one of our pages only (never an outside
// address), never the credential web view, which only the program opens.
CommandAnswer create_window(const ShellCall& c) {
  // The settings are built in layers: the defaults of WindowConfig, then the configured window
  // with the same label if there is one, then the page's options, and last the values a page can't
  // choose. Each later layer overwrites the earlier ones, so the order matters.
  auto options = shell_arg<nlohmann::json>(c, "options");
  if (!options) return refuse_text(options.error());
  if (!options->is_object())
    return refuse_text(shell::invalid_args_text(c.command, "options", "expected an object"));
  const nlohmann::json& o = *options;
  // In this and the two helpers below, a member of the wrong type counts as absent: "width": "800"
  // keeps the width from the layer beneath instead of refusing the call.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    double d = it->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  };
  auto boolean = [&](const char* key, bool def) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() ? it->get<bool>() : def;
  };
  const std::string label = text("label").value_or("");
  if (label == "launchwebview")
    return refuse_text("window launchwebview is opened by the program only");

  shell::WindowConfig config;
  bool from_table = false;
  // The loop doesn't stop at a match, so the last of several entries with the same label would
  // win.
  for (const auto& entry : c.app.window_configs()) {
    if (entry.label == label) {
      config = entry;
      from_table = true;
    }
  }
  // Needed when no entry matched, as config then still has its default label.
  config.label = label;
  if (auto url = text("url")) {
    const std::string& u = *url;
    // A scheme (a ":" before any "/", "?" or "#") or "//host" leads elsewhere.
    const auto colon = u.find(':');
    // In "about:blank" there is no "/", "?" or "#", so find_first_of gives npos, which is larger
    // than any index, and the text is refused. In "a.html?t=1:2" the colon at 10 follows the "?"
    // at 6, so it is part of the query and the text is accepted.
    if (u.rfind("//", 0) == 0 || (colon != std::string::npos && colon < u.find_first_of("/?#")))
      return refuse_text("windows show only the program's own pages: " + u);
    // An url option replaces the configured page, and an empty one means index.html. Without the
    // option, a configured window keeps its own page.
    config.url = shell::WindowUrl::app(u.empty() ? "index.html" : u);
  } else if (!from_table) {
    config.url = shell::WindowUrl::app("index.html");
  }
  if (auto t = text("title")) config.title = *t;
  if (auto w = number("width")) config.width = *w;
  if (auto h = number("height")) config.height = *h;
  if (auto x = number("x")) config.x = *x;
  if (auto y = number("y")) config.y = *y;
  // Tests the merged result, so sizes that came from the configured entry must be in range too,
  // not just those the page sent.
  if (config.width < 1 || config.height < 1 || config.width > 65535 || config.height > 65535)
    return refuse_text(shell::invalid_args_text(c.command, "options", "size out of range"));
  // The current value is the default, so a flag the page leaves out keeps its configured setting.
  config.visible = boolean("visible", config.visible);
  config.decorations = boolean("decorations", config.decorations);
  config.resizable = boolean("resizable", config.resizable);
  config.transparent = boolean("transparent", config.transparent);
  config.always_on_top = boolean("alwaysOnTop", config.always_on_top);
  config.skip_taskbar = boolean("skipTaskbar", config.skip_taskbar);
  config.center = boolean("center", config.center);
  config.focus = boolean("focus", config.focus);
  // Set after the configured entry has been copied, so whatever it held for these four is replaced
  // and each window made here gets the same values.
  config.bridge = true;
  config.incognito = false;
  config.script_world.clear();
  config.world_handler = nullptr;
  auto made = c.app.create_window(std::move(config));
  if (!made) return refuse_text(made.error().display());
  return answer_null();
}

}  // namespace

void add_window_commands(ShellCommandTable& t) {
  // This helper and the others below capture by reference and are used only during registration.
  // The functions they store outlive this call, so those capture op by value.
  auto add = [&](const char* name, ShellCommandBody body) {
    t.emplace(std::string("plugin:window|") + name, std::move(body));
  };
  // For operations without arguments or a result value: the member pointer selects the operation,
  // and answer_unit turns its outcome into the answer.
  auto act = [&](const char* name, shell::ShellResult<Unit> (shell::Window::*op)()) {
    add(name,
        on_window([op](const ShellCall&, shell::Window& w) { return answer_unit((w.*op)()); }));
  };
  act("minimize", &shell::Window::minimize);
  act("maximize", &shell::Window::maximize);
  act("unmaximize", &shell::Window::unmaximize);
  act("close", &shell::Window::close);
  act("destroy", &shell::Window::destroy);
  act("hide", &shell::Window::hide);
  act("show", &shell::Window::show);
  act("set_focus", &shell::Window::set_focus);
  act("start_dragging", &shell::Window::start_dragging);
  add("toggle_maximize", on_window(toggle_maximize));
  // The title bar's double click; the same toggle.
  add("internal_toggle_maximize", on_window(toggle_maximize));
  add("set_minimizable", on_window([](const ShellCall& c, shell::Window& w) -> CommandAnswer {
        auto value = shell_arg<bool>(c, "value");
        if (!value) return refuse_text(value.error());
        return answer_unit(w.set_minimizable(*value));
      }));
  add("set_size", on_window(set_size));
  add("set_position", on_window(set_position));

  using F = shell::WindowFlags;
  add("is_visible", flag(&F::visible));
  add("is_maximized", flag(&F::maximized));
  add("is_minimized", flag(&F::minimized));
  add("is_fullscreen", flag(&F::fullscreen));
  add("is_focused", flag(&F::focused));
  add("is_decorated", flag(&F::decorated));
  add("is_resizable", flag(&F::resizable));
  add("is_closable", flag(&F::closable));
  add("is_minimizable", flag(&F::minimizable));
  add("is_maximizable", flag(&F::maximizable));
  add("is_always_on_top", flag(&F::always_on_top));
  add("is_enabled", flag(&F::enabled));
  // The title comes from the same flags() call, but flag() takes pointers to bool members only, so
  // text members need their own body.
  add("title", on_window([](const ShellCall&, shell::Window& w) -> CommandAnswer {
        auto f = w.flags();
        if (!f) return refuse_text(f.error().display());
        return answer_value(f->title);
      }));
  add("theme", on_window([](const ShellCall&, shell::Window& w) -> CommandAnswer {
        auto f = w.flags();
        if (!f) return refuse_text(f.error().display());
        return answer_value(f->theme);
      }));
  add("scale_factor", on_window([](const ShellCall&, shell::Window& w) {
        return answer_shell_value(w.scale_factor());
      }));
  // Like act, but for getters: an error is refused with its text, and a size is turned into JSON.
  auto size = [&](const char* name, shell::ShellResult<PhysicalSize> (shell::Window::*op)()) {
    add(name, on_window([op](const ShellCall&, shell::Window& w) -> CommandAnswer {
          auto r = (w.*op)();
          if (!r) return refuse_text(r.error().display());
          return answer_value(size_json(*r));
        }));
  };
  size("inner_size", &shell::Window::inner_size);
  size("outer_size", &shell::Window::outer_size);
  auto position = [&](const char* name,
                      shell::ShellResult<PhysicalPosition> (shell::Window::*op)()) {
    add(name, on_window([op](const ShellCall&, shell::Window& w) -> CommandAnswer {
          auto r = (w.*op)();
          if (!r) return refuse_text(r.error().display());
          return answer_value(position_json(*r));
        }));
  };
  position("inner_position", &shell::Window::inner_position);
  position("outer_position", &shell::Window::outer_position);
  add("current_monitor", on_window([](const ShellCall&, shell::Window& w) -> CommandAnswer {
        auto m = w.current_monitor();
        // Two different outcomes: a failed query is refused, while a query that succeeds but finds
        // no monitor answers null.
        if (!m) return refuse_text(m.error().display());
        return answer_value(optional_monitor_json(*m));
      }));
  // Registered without on_window because it asks the application, not a window. A "label" argument
  // has no effect, and the calling window isn't looked up.
  add("primary_monitor", [](const ShellCall& c) -> CommandAnswer {
    auto m = c.app.primary_monitor();
    if (!m) return refuse_text(m.error().display());
    return answer_value(optional_monitor_json(*m));
  });
  add("available_monitors", [](const ShellCall& c) -> CommandAnswer {
    auto all = c.app.available_monitors();
    if (!all) return refuse_text(all.error().display());
    nlohmann::json out = nlohmann::json::array();
    for (const auto& m : *all) out.push_back(monitor_json(m));
    return answer_value(std::move(out));
  });
  add("monitor_from_point", monitor_from_point);
  add("cursor_position", [](const ShellCall& c) -> CommandAnswer {
    auto p = c.app.cursor_position();
    if (!p) return refuse_text(p.error().display());
    return answer_value(position_json(*p));
  });
  // Answers labels only; a page passes one back as "label" to have another command act on that
  // window.
  add("get_all_windows", [](const ShellCall& c) {
    nlohmann::json labels = nlohmann::json::array();
    for (const auto& w : c.app.windows()) labels.push_back(w->label());
    return answer_value(std::move(labels));
  });
  // Not wrapped in on_window either: the window doesn't exist yet, and its label is read from
  // "options", not from the top level.
  add("create", create_window);
}

}  // namespace vx::commands
