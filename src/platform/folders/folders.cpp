/*
 * Works out the per-user folders from the environment anew on each call, with nothing cached. The
 * data and download lookups consult a mutex-guarded override first, then the XDG settings, then
 * HOME. Both database paths go through data_folder(), so asking for either one creates the folder
 * and sets it to 0700, while find_data_folder() gives the same path without touching the disk.
 * Failures on disk come back as AppError values that carry the errno text.
 */
#include "platform/folders/folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

namespace vx::folders {
namespace fs = std::filesystem;

namespace {

std::mutex g_override_mutex;
std::optional<fs::path> g_data_override;
std::optional<fs::path> g_download_override;

// A variable set to the empty string counts as unset, so callers go on to their default.
std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> home_value() {
  if (auto home = env_value("HOME"); home && fs::path(*home).is_absolute()) {
    return fs::path(*home);
  }
  return std::nullopt;
}

// Ends at "/" so that callers with no way to report an error still get an absolute path. The data
// folder uses home_value() instead and fails when there is no home.
fs::path home_folder() { return home_value().value_or(fs::path("/")); }

// XDG base folders must be absolute; a relative value is ignored.
std::optional<fs::path> xdg_base_value(const char* variable, const char* default_below_home) {
  if (auto v = env_value(variable); v && fs::path(*v).is_absolute()) return fs::path(*v);
  if (auto home = home_value()) return *home / default_below_home;
  return std::nullopt;
}

// With neither the variable nor HOME usable, ".config" becomes "/.config".
fs::path xdg_base(const char* variable, const char* default_below_home) {
  return xdg_base_value(variable, default_below_home).value_or(fs::path("/") / default_below_home);
}

}  // namespace

AppResult<Unit> create_private_folder(const fs::path& folder) {
  fs::path built;
  // mkdir makes one level at a time, so the path is built from the top: for /a/b this tries /a,
  // then /a/b.
  for (const auto& part : folder) {
    built /= part;
    if (built.empty() || built == built.root_path()) continue;
    // EEXIST is the normal case for the upper levels. Parents that already exist keep their mode.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      return err(AppError::io(std::string("cannot create folder ") + built.string() + ": " +
                              std::strerror(errno)));
    }
  }
  // mkdir also gives EEXIST when a plain file has that name, so the result is checked here.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    return err(AppError::io("not a folder: " + folder.string()));
  }
  // The last folder holds the databases: keep it private even if it existed.
  if (::chmod(folder.c_str(), 0700) != 0) {
    return err(AppError::io(std::string("cannot set mode of ") + folder.string() + ": " +
                            std::strerror(errno)));
  }
  return Unit{};
}

namespace {

// Reads XDG_DOWNLOAD_DIR="$HOME/..." from user-dirs.dirs.
std::optional<fs::path> user_dirs_download(const fs::path& config_home) {
  std::ifstream in(config_home / "user-dirs.dirs");
  if (!in) return std::nullopt;
  std::string line;
  const std::string key = "XDG_DOWNLOAD_DIR=";
  // The first line with the key decides; later ones are not read. A commented-out line does not
  // match, because the key must be the first thing after the blanks.
  while (std::getline(in, line)) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Only a leading $HOME is expanded, and 5 is its length: with HOME=/home/u, "$HOME/Files"
    // becomes "/home/u/Files".
    if (value.rfind("$HOME", 0) == 0) {
      value = home_folder().string() + value.substr(5);
    }
    // An unusable value counts as no setting, so download_folder() goes on to ~/Downloads.
    if (value.empty() || !fs::path(value).is_absolute()) return std::nullopt;
    return fs::path(value);
  }
  return std::nullopt;
}

}  // namespace

fs::path config_folder() {
  return xdg_base("XDG_CONFIG_HOME", ".config") / "kastorvin" / "vormilex";
}

std::optional<fs::path> find_data_folder() {
  {
    // The lock covers just the copy of the override, not the environment lookup below.
    std::lock_guard lock(g_override_mutex);
    if (g_data_override) return *g_data_override;
  }
  auto base = xdg_base_value("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / "kastorvin" / "vormilex" / "data";
}

AppResult<fs::path> data_folder() {
  auto found = find_data_folder();
  if (!found) return err(AppError::io("no home folder: neither XDG_DATA_HOME nor HOME is set"));
  fs::path folder = *found;
  auto made = create_private_folder(folder);
  if (!made) return err(std::move(made).error());
  return folder;
}

fs::path download_folder() {
  {
    std::lock_guard lock(g_override_mutex);
    if (g_download_override) return *g_download_override;
  }
  if (auto from_user_dirs = user_dirs_download(xdg_base("XDG_CONFIG_HOME", ".config"))) {
    return *from_user_dirs;
  }
  fs::path downloads = home_folder() / "Downloads";
  std::error_code ec;
  if (fs::is_directory(downloads, ec)) return downloads;
  return home_folder();
}

AppResult<fs::path> app_database_path() {
  auto folder = data_folder();
  if (!folder) return err(std::move(folder).error());
  return *folder / kAppDatabaseFileName;
}

AppResult<fs::path> log_database_path() {
  auto folder = data_folder();
  if (!folder) return err(std::move(folder).error());
  return *folder / kLogDatabaseFileName;
}

AppResult<Unit> make_file_private(const fs::path& file) {
  // ENOENT counts as success, so a caller may name a file that has not been created yet.
  if (::chmod(file.c_str(), 0600) != 0 && errno != ENOENT) {
    return err(AppError::io(std::string("cannot set mode of ") + file.string() + ": " +
                            std::strerror(errno)));
  }
  return Unit{};
}

void set_folder_override(std::optional<fs::path> data, std::optional<fs::path> download) {
  // Both values change under one lock. An empty optional clears its override, so passing only a
  // data folder also clears the download one.
  std::lock_guard lock(g_override_mutex);
  g_data_override = std::move(data);
  g_download_override = std::move(download);
}

}  // namespace vx::folders
