/*
 * Splits a "plugin:<module>|<command>" text and carries the command out on the matching part of
 * the shell: a window, the app's details, autostart, clipboard, notifications or the opener. An
 * empty optional means that the command is not carried out here, while a failure in the shell
 * becomes a rejection with its display text. Arguments are read leniently, so a missing or wrongly
 * typed one counts as 0 or empty text. The opener commands test their address or path first and
 * open nothing when the test fails.
 */
#include "front_commands/shell_commands.hpp"

#include <filesystem>

#include "front_commands/opener_scope.hpp"
#include "platform/folders/folders.hpp"
#include "utils/url/url_host.hpp"

namespace vx::commands {
namespace {

// For operations without a value: success is answered with null.
CommandAnswer from(const shell::ShellResult<Unit>& r) {
  if (!r) return reject_with(nlohmann::json(r.error().display()));
  return answer_null();
}

// Needs a T that nlohmann::json can be built from, such as a bool or a number; sizes go through
// size_answer.
template <class T>
CommandAnswer value_from(const shell::ShellResult<T>& r) {
  if (!r) return reject_with(nlohmann::json(r.error().display()));
  return nlohmann::json(*r);
}

CommandAnswer size_answer(const shell::ShellResult<shell::PhysicalSize>& r) {
  if (!r) return reject_with(nlohmann::json(r.error().display()));
  return nlohmann::json{{"width", r->width}, {"height", r->height}};
}

// The key names, "scaleFactor" among them, are what the pages read, so renaming one changes the
// answer's form.
nlohmann::json monitor_json(const shell::Monitor& m) {
  return {{"name", m.name},
          {"position", {{"x", m.position.x}, {"y", m.position.y}}},
          {"size", {{"width", m.size.width}, {"height", m.size.height}}},
          {"scaleFactor", m.scale_factor}};
}

// Does not report a missing key: absent, non-numeric and real 0 values all come back as 0.
double number_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return 0;
  auto it = args.find(key);
  return it != args.end() && it->is_number() ? it->get<double>() : 0;
}

// Gives empty text for a missing key, a value that is not a string, or arguments that are not an
// object, so callers test for empty.
std::string text_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The window is looked up before the command name, so an unknown name on a missing window is
// rejected with "window not found"; on an existing window it gives an empty optional.
std::optional<CommandAnswer> window_command(const shell::AppPtr& app,
                                            const std::string& window_label,
                                            const std::string& name, const nlohmann::json& args) {
  // A page acts on its own window unless it names another one.
  std::string label = text_arg(args, "label");
  if (label.empty()) label = window_label;
  auto w = app->get_window(label);
  if (!w) return reject_with(nlohmann::json("window not found"));
  if (name == "minimize") return from(w->minimize());
  if (name == "maximize") return from(w->maximize());
  if (name == "unmaximize") return from(w->unmaximize());
  if (name == "toggle_maximize" || name == "internal_toggle_maximize") {
    // The present state decides the direction; when it cannot be read the call is rejected and the
    // window is left alone.
    auto m = w->is_maximized();
    if (!m) return reject_with(nlohmann::json(m.error().display()));
    return from(*m ? w->unmaximize() : w->maximize());
  }
  if (name == "close") return from(w->close());
  if (name == "destroy") return from(w->destroy());
  if (name == "hide") return from(w->hide());
  if (name == "show") return from(w->show());
  if (name == "set_focus") return from(w->set_focus());
  if (name == "start_dragging") return from(w->start_dragging());
  // A GTK window can always be minimized and maximized; the title bar asks
  // before each operation.
  if (name == "is_minimizable" || name == "is_maximizable") return nlohmann::json(true);
  // Accepted without effect, in keeping with the fixed true above.
  if (name == "set_minimizable" || name == "set_maximizable") return answer_null();
  if (name == "is_visible") return value_from(w->is_visible());
  if (name == "is_maximized") return value_from(w->is_maximized());
  if (name == "is_focused") return value_from(w->is_focused());
  if (name == "scale_factor") return value_from(w->scale_factor());
  if (name == "inner_size") return size_answer(w->inner_size());
  if (name == "outer_size") return size_answer(w->outer_size());
  // Sizes and positions from the pages are physical pixels, as read.
  if (name == "outer_position") {
    auto p = w->outer_position();
    if (!p) return reject_with(nlohmann::json(p.error().display()));
    return nlohmann::json{{"x", p->x}, {"y", p->y}};
  }
  if (name == "current_monitor") {
    auto m = w->current_monitor();
    if (!m) return reject_with(nlohmann::json(m.error().display()));
    // Success with no monitor is a valid outcome and is answered with null.
    return *m ? monitor_json(**m) : nlohmann::json(nullptr);
  }
  if (name == "set_position") {
    // The casts drop fractions, so x = 10.7 moves the window to 10.
    return from(w->set_position({static_cast<std::int32_t>(number_arg(args, "x")),
                                 static_cast<std::int32_t>(number_arg(args, "y"))}));
  }
  if (name == "set_size") {
    auto scale = w->scale_factor();
    // set_size takes sizes already divided by the scale: a width of 1600 at scale 2 is passed on
    // as 800. An unreadable or non-positive scale counts as 1.0, which also avoids a division by
    // zero.
    const double f = scale && *scale > 0 ? *scale : 1.0;
    return from(w->set_size({number_arg(args, "width") / f, number_arg(args, "height") / f}));
  }
  return std::nullopt;
}

}  // namespace

// Compares the paths as text, without asking the file system. With the folder "/home/u/Downloads",
// "/home/u/Downloads/a/../b" is inside, while "/home/u/Downloads/../x" becomes "/home/u/x" and is
// outside.
bool path_in_scope(const std::string& path, const std::string& download_folder) {
  if (path.empty() || download_folder.empty()) return false;
  auto p = std::filesystem::path(path).lexically_normal();
  auto root = std::filesystem::path(download_folder).lexically_normal();
  if (!p.is_absolute()) return false;
  auto rel = p.lexically_relative(root);
  // A first step of ".." means the path leaves the folder, "." is the folder itself, and an empty
  // result means that no relative path exists; all three are refused.
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

bool url_in_scope(const std::string& url, const std::string& pattern) {
  static const std::string kAnyBelow = "/**";
  if (pattern.size() < kAnyBelow.size() ||
      pattern.compare(pattern.size() - kAnyBelow.size(), kAnyBelow.size(), kAnyBelow) != 0) {
    return url == pattern;
  }
  // "https://host/**": an address of that origin, as a browser reads both,
  // whose text goes on below the pattern's "/" (so "https://host.evil" and
  // "https://host@evil" stay out).
  const std::string prefix = pattern.substr(0, pattern.size() - 2);
  auto target = url::parse_url(url);
  auto base = url::parse_url(prefix);
  return target && base && target->scheme == base->scheme &&
         url::same_url_host(target->host, base->host) && target->port == base->port &&
         url.rfind(prefix, 0) == 0;
}

// The caller must have checked that the window holds the grant; here the grant's scope is used for
// open_url alone.
std::optional<CommandAnswer> run_shell_command(const shell::AppPtr& app,
                                               const std::string& window_label,
                                               const std::string& command,
                                               const nlohmann::json& args,
                                               const CapabilityGrant& grant) {
  if (!app) return std::nullopt;
  auto bar = command.find('|');
  if (bar == std::string::npos) return std::nullopt;
  // Seven is the length of "plugin:", so "plugin:window|close" gives "window" and "close". The
  // prefix is taken as given and not tested here.
  const std::string module = command.substr(7, bar - 7);  // after "plugin:"
  const std::string name = command.substr(bar + 1);

  if (module == "window") return window_command(app, window_label, name, args);
  if (module == "app") {
    if (name == "version") return nlohmann::json(app->info().version);
    if (name == "name") return nlohmann::json(app->info().product_name);
    if (name == "identifier") return nlohmann::json(app->info().identifier);
    return std::nullopt;
  }
  if (module == "autostart") {
    if (name == "enable") return from(app->autostart().enable());
    if (name == "disable") return from(app->autostart().disable());
    return std::nullopt;
  }
  if (module == "clipboard-manager" && name == "write_text") {
    return from(app->clipboard().write_text(text_arg(args, "text")));
  }
  if (module == "notification") {
    if (name == "is_permission_granted") return nlohmann::json(app->notifier().available());
    if (name == "notify") {
      // Title and body sit inside "options"; without it an empty object stands in, and both texts
      // are empty.
      const nlohmann::json options = args.is_object() && args.contains("options")
                                         ? args.at("options")
                                         : nlohmann::json::object();
      return from(app->notifier().show(text_arg(options, "title"), text_arg(options, "body")));
    }
    return std::nullopt;
  }
  if (module == "opener") {
    if (name == "open_url") {
      std::string url = text_arg(args, "url");
      bool allowed = false;
      // One matching entry is enough; a grant without a scope, or with an empty one, allows no
      // address.
      if (grant.scope) {
        for (const auto& entry : *grant.scope)
          allowed = allowed || url_in_scope(url, text_arg(entry, "url"));
      }
      if (!allowed) return reject_with(nlohmann::json("address not allowed: " + url));
      return from(app->opener().open_url(url));
    }
    if (name == "open_path") {
      std::string path = text_arg(args, "path");
      // The folder is looked up on each call, and the path must pass openable_download before the
      // opener sees it.
      if (!openable_download(path, folders::download_folder().string())) {
        return reject_with(nlohmann::json("path not allowed: " + path));
      }
      return from(app->opener().open_path(path));
    }
  }
  return std::nullopt;
}

}  // namespace vx::commands
