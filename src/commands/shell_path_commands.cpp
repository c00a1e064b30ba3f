// "plugin:path|…": path texts worked out lexically (no file is touched), and
// the user's base folders.
#include <cstdlib>
#include <filesystem>

#include "commands/shell_command_parts.hpp"
#include "platform/folders/folders.hpp"

namespace vx::commands {
namespace {

namespace fs = std::filesystem;

// "a/b/../c/" -> "a/c"; "" -> "."; the root stays "/".
std::string normal_text(const fs::path& p) {
  // lexically_normal keeps a trailing separator ("a/b/../c/" becomes "a/c/"), and filename() of
  // such a path is empty, so the separator has to go before callers split the text. The size test
  // leaves the root's single "/" in place.
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? "." : out;
}

Result<std::vector<std::string>, std::string> path_list(const ShellCall& c) {
  return shell_arg<std::vector<std::string>>(c, "paths");
}

// Takes the variable only when its value starts with "/". Unset, empty or relative values give the
// fallback, so XDG_CACHE_HOME="cache" is ignored.
fs::path env_or(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  if (v != nullptr && *v == '/') return fs::path(v);
  return fallback;
}

// Without a usable HOME this is "/", so the cache folder, for example, becomes "/.cache".
fs::path home() { return env_or("HOME", "/"); }

// The base folders a page may name, by the numbers and names pages use.
std::optional<fs::path> base_directory(const nlohmann::json& which) {
  struct Base {
    int number;
    const char* name;
    // A plain function pointer, so the folder is looked up at each call and only for the row that
    // matched. The lambdas in the table must therefore capture nothing.
    fs::path (*where)();
  };
  static const Base kBases[] = {
      {2, "Cache", [] { return env_or("XDG_CACHE_HOME", home() / ".cache"); }},
      {3, "Config", [] { return env_or("XDG_CONFIG_HOME", home() / ".config"); }},
      {4, "Data", [] { return env_or("XDG_DATA_HOME", home() / ".local" / "share"); }},
      {5, "LocalData", [] { return env_or("XDG_DATA_HOME", home() / ".local" / "share"); }},
      {7, "Download", [] { return folders::download_folder(); }},
      {12, "Temp", [] { return fs::temp_directory_path(); }},
      {13, "AppConfig", [] { return folders::config_folder(); }},
      {14, "AppData", [] { return folders::find_data_folder().value_or(fs::path()); }},
      {15, "AppLocalData", [] { return folders::find_data_folder().value_or(fs::path()); }},
      {21, "Home", [] { return home(); }},
  };
  for (const auto& b : kBases) {
    // The number must be a JSON integer and the name must match exactly: 2 and "Cache" find the
    // same row, while 2.0, "2" and "cache" find none.
    if ((which.is_number_integer() && which.get<std::int64_t>() == b.number) ||
        (which.is_string() && which.get<std::string>() == b.name)) {
      fs::path p = b.where();
      // A folder that can't be found is reported like an unknown one, so the caller never joins a
      // page's path to an empty base.
      if (p.empty()) return std::nullopt;
      return p;
    }
  }
  return std::nullopt;
}

CommandAnswer on_path(const ShellCall& c, CommandAnswer (*body)(const fs::path&)) {
  auto path = shell_arg<std::string>(c, "path");
  if (!path) return refuse_text(path.error());
  return body(fs::path(*path));
}

}  // namespace

void add_path_commands(ShellCommandTable& t) {
  t.emplace("plugin:path|basename", [](const ShellCall& c) -> CommandAnswer {
    auto path = shell_arg<std::string>(c, "path");
    auto ext = shell_arg<std::optional<std::string>>(c, "ext");
    if (!path) return refuse_text(path.error());
    if (!ext) return refuse_text(ext.error());
    std::string name = fs::path(normal_text(*path)).filename().string();
    // "/" leaves an empty name, "" becomes "." and "../.." ends in "..": none of them names a
    // file.
    if (name.empty() || name == "." || name == "..") return refuse_text("path has no file name");
    // The suffix is compared as plain text, dot included: "photo.jpg" with ".jpg" gives "photo",
    // but with "jpg" gives "photo.". The name must be longer than the suffix, so ".jpg" with
    // ".jpg" stays whole instead of becoming empty.
    if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() &&
        name.compare(name.size() - (*ext)->size(), (*ext)->size(), **ext) == 0)
      name.resize(name.size() - (*ext)->size());
    return answer_value(name);
  });
  t.emplace("plugin:path|dirname", [](const ShellCall& c) {
    return on_path(c, [](const fs::path& p) -> CommandAnswer {
      // Normalizing first makes "a/b/" answer "a"; the raw path's parent would be "a/b". A lone
      // name such as "file" has no parent and is refused, as is "/", whose parent_path() is
      // itself.
      fs::path normal(normal_text(p));
      if (!normal.has_parent_path() || normal == normal.root_path())
        return refuse_text("path has no parent");
      return answer_value(normal_text(normal.parent_path()));
    });
  });
  t.emplace("plugin:path|extname", [](const ShellCall& c) {
    return on_path(c, [](const fs::path& p) -> CommandAnswer {
      std::string ext = fs::path(normal_text(p)).extension().string();
      // extension() includes the dot, so "file." yields just "." and ".profile" yields nothing;
      // both are refused. "a.tar.gz" gives "gz".
      if (ext.size() < 2) return refuse_text("path has no extension");
      return answer_value(ext.substr(1));
    });
  });
  t.emplace("plugin:path|is_absolute", [](const ShellCall& c) {
    return on_path(c, [](const fs::path& p) { return answer_value(p.is_absolute()); });
  });
  t.emplace("plugin:path|normalize", [](const ShellCall& c) {
    return on_path(c, [](const fs::path& p) { return answer_value(normal_text(p)); });
  });
  t.emplace("plugin:path|join", [](const ShellCall& c) -> CommandAnswer {
    auto parts = path_list(c);
    if (!parts) return refuse_text(parts.error());
    fs::path out;
    // operator/= starts over at an absolute part: "a", "/b", "c" give "/b/c". An empty list ends
    // as ".".
    for (const auto& part : *parts) out /= part;
    return answer_value(normal_text(out));
  });
  // As a shell's "cd" through each part, from the program's working folder.
  t.emplace("plugin:path|resolve", [](const ShellCall& c) -> CommandAnswer {
    auto parts = path_list(c);
    if (!parts) return refuse_text(parts.error());
    std::error_code ec;
    fs::path out = fs::current_path(ec);
    if (ec) out = "/";
    for (const auto& part : *parts) out /= part;
    return answer_value(normal_text(out));
  });
  t.emplace("plugin:path|resolve_directory", [](const ShellCall& c) -> CommandAnswer {
    // Read as raw JSON because base_directory accepts either a number or a name.
    auto which = shell_arg<nlohmann::json>(c, "directory");
    auto sub = shell_arg<std::optional<std::string>>(c, "path");
    if (!which) return refuse_text(which.error());
    if (!sub) return refuse_text(sub.error());
    auto base = base_directory(*which);
    if (!base) return refuse_text("base directory not available: " + which->dump());
    fs::path out = *base;
    if (*sub && !(*sub)->empty()) {
      fs::path rel(**sub);
      // The result stays inside the base folder it names.
      fs::path joined = (out / rel).lexically_normal();
      // The way back from the base to the result shows whether it left: with base "/home/u",
      // "a/../b" gives "b" and passes, while "../x" gives "../x" and is refused. An absolute path
      // is refused even if it lies inside the base, since joining it would discard the base.
      fs::path back = joined.lexically_relative(out.lexically_normal());
      if (rel.is_absolute() || back.empty() || *back.begin() == "..")
        return refuse_text("path leaves the base directory: " + **sub);
      out = joined;
    }
    return answer_value(normal_text(out));
  });
}

}  // namespace vx::commands
