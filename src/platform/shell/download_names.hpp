#pragma once
// Where a page's download goes: the user's download folder, under the base
// of the name the page suggested, never over a file that is already there.
#include <filesystem>
#include <optional>
#include <string>

namespace vx::shell {

// The suggested name reduced to a plain file name: no folder parts, no
// control characters, no leading dots; "download" when nothing is left.
std::string download_base_name(const std::string& suggested);

// "name.ext", then "name (1).ext", "name (2).ext", ... : the n-th candidate.
std::string numbered_name(const std::string& base, int n);

// Creates the first free candidate in `folder` as an empty 0600 file (so no
// other writer can take the name in between) and answers its path; none when
// the folder cannot take one.
std::optional<std::filesystem::path> reserve_download_file(const std::filesystem::path& folder,
                                                           const std::string& suggested);

}  // namespace vx::shell
