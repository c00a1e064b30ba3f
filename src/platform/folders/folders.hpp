#pragma once
// Where the program keeps its files: the data folder (the two databases) and
// the user's download folder (exports).
#include <filesystem>
#include <optional>

#include "base/errors/app_error.hpp"

namespace vx::folders {

inline constexpr const char* kAppDatabaseFileName = "VORMILEX_APP.db";
inline constexpr const char* kLogDatabaseFileName = "VORMILEX_LOG.db";

// The data folder's path without creating it; none when neither
// $XDG_DATA_HOME nor $HOME gives a base folder.
std::optional<std::filesystem::path> find_data_folder();

// Creates a folder and its missing parents, each new one with mode 0700, and
// sets the folder itself to 0700; an IoError naming the OS failure.
AppResult<Unit> create_private_folder(const std::filesystem::path& folder);

// The data folder, created (with parents) with mode 0700 when missing; an
// IoError when it cannot be made. On Linux: $XDG_DATA_HOME (default
// ~/.local/share) / "kastorvin" / "vormilex" / "data".
AppResult<std::filesystem::path> data_folder();

// The user's download folder: XDG_DOWNLOAD_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs when set, else ~/Downloads when it exists,
// else the home folder.
std::filesystem::path download_folder();

// The per-user configuration folder of the program:
// $XDG_CONFIG_HOME (default ~/.config) / "kastorvin" / "vormilex". Not created.
std::filesystem::path config_folder();

// Full paths of the two database files inside the data folder.
AppResult<std::filesystem::path> app_database_path();
AppResult<std::filesystem::path> log_database_path();

// Makes a file private to the user (0600) when it exists; an IoError when
// its mode cannot be set.
AppResult<Unit> make_file_private(const std::filesystem::path& file);

// Test override: while set, data_folder() uses this folder (still creating it
// 0700) and download_folder() uses the second one when given.
void set_folder_override(std::optional<std::filesystem::path> data,
                         std::optional<std::filesystem::path> download = std::nullopt);

}  // namespace vx::folders
