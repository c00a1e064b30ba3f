/*
 * Decides whether a path may be opened by resolving links on both sides first, then testing the
 * resolved file's place, type, permission bits and extension; a filesystem error at any step
 * answers false.
 */
#include "commands/opener_scope.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vx::commands {

namespace fs = std::filesystem;

bool openable_download(const std::string& path, const std::string& download_folder) {
  if (path.empty() || download_folder.empty()) return false;
  const fs::path given(path);
  if (!given.is_absolute()) return false;
  std::error_code ec;
  const fs::path file = fs::canonical(given, ec);
  if (ec) return false;
  const fs::path root = fs::canonical(fs::path(download_folder), ec);
  if (ec) return false;
  // With root /d, the file /d/a.txt gives a.txt and passes, while /e/a.txt gives ../e/a.txt and
  // fails. Whole components are compared, so /d2/a.txt gives ../d2/a.txt and fails too, where a
  // string prefix test would let it in.
  const fs::path rel = file.lexically_relative(root);
  if (rel.empty() || rel == "." || *rel.begin() == "..") return false;
  const fs::file_status st = fs::status(file, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if ((st.permissions() & exec) != fs::perms::none) return false;
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext != ".desktop";
}

}  // namespace vx::commands
