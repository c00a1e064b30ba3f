// "plugin:opener|…" and "plugin:shell|open": what a page may hand to the
// user's default programs.
#include "commands/opener_scope.hpp"
#include "commands/shell_command_parts.hpp"
#include "commands/shell_commands.hpp"
#include "platform/folders/folders.hpp"

namespace vx::commands {
namespace {

std::string text_member(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

CommandAnswer open_url(const ShellCall& c) {
  auto url = shell_arg<std::string>(c, "url");
  if (!url) return refuse_text(url.error());
  bool allowed = false;
  if (c.grant.scope) {
    for (const auto& entry : *c.grant.scope)
      allowed = allowed || url_in_scope(*url, text_member(entry, "url"));
  }
  if (!allowed) return refuse_text("address not allowed: " + *url);
  return answer_unit(c.app.opener().open_url(*url));
}

CommandAnswer open_path(const ShellCall& c) {
  auto path = shell_arg<std::string>(c, "path");
  if (!path) return refuse_text(path.error());
  if (!openable_download(*path, folders::download_folder().string()))
    return refuse_text("path not allowed: " + *path);
  return answer_unit(c.app.opener().open_path(*path));
}

// No scope is granted with it, so it opens only what a link of our pages
// may: an https address, in the default browser, or a mail address. Paths
// and other schemes could start programs.
CommandAnswer shell_open(const ShellCall& c) {
  auto target = shell_arg<std::string>(c, "path");
  if (!target) return refuse_text(target.error());
  if (!is_browser_address(*target) && target->rfind("mailto:", 0) != 0)
    return refuse_text("address not allowed: " + *target);
  return answer_unit(c.app.opener().open_url(*target));
}

}  // namespace

void add_opener_commands(ShellCommandTable& t) {
  t.emplace("plugin:opener|open_url", open_url);
  t.emplace("plugin:opener|open_path", open_path);
  t.emplace("plugin:shell|open", shell_open);
}

}  // namespace vx::commands
