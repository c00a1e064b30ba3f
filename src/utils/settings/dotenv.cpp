/*
 * Walks up from the start folder to the nearest ".env", checks its owner and mode, and copies its
 * entries into the process environment. The outcome tells how far this got, and the path is filled
 * in as soon as a file is found, even if it is then refused.
 */
#include "utils/settings/dotenv.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace vx::settings {
namespace {

std::string trim(const std::string& s) {
  // Stripping "\r" lets files with Windows line ends parse the same way.
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool is_trusted(const std::filesystem::path& p) {
  struct stat st {};
  // stat follows a symbolic link, so owner and mode are those of the target.
  if (::stat(p.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_uid != ::geteuid()) return false;
  // Mode 0644 has neither write bit and passes; 0664 has the group bit and is refused.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// KEY=VALUE, optional "export ", optional single or double quotes, "#" comments.
bool parse_line(const std::string& raw, std::string& key, std::string& value) {
  std::string line = trim(raw);
  if (line.empty() || line[0] == '#') return false;
  // rfind with position 0 tests only the start of the line; 7 is the length of "export ".
  if (line.rfind("export ", 0) == 0) line = trim(line.substr(7));
  auto eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  key = trim(line.substr(0, eq));
  value = trim(line.substr(eq + 1));
  for (char c : key) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  } else {
    // In an unquoted value a "#" starts a comment only after a space: "a#b" stays whole, while "a
    // #b" becomes "a".
    auto hash = value.find(" #");
    if (hash != std::string::npos) value = trim(value.substr(0, hash));
  }
  return true;
}

}  // namespace

DotenvResult load_dotenv(const std::filesystem::path& start) {
  DotenvResult result;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(start, ec);
  if (ec) return result;
  while (true) {
    auto candidate = dir / ".env";
    // An error while looking counts as no file here, and the search goes on with the parent.
    if (std::filesystem::exists(candidate, ec)) {
      result.path = candidate;
      break;
    }
    // The root folder is its own parent, so without this check the loop would not end.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return result;
    dir = dir.parent_path();
  }
  if (!is_trusted(*result.path)) {
    result.outcome = DotenvOutcome::Untrusted;
    return result;
  }
  std::ifstream in(*result.path);
  if (!in) {
    result.outcome = DotenvOutcome::Unreadable;
    return result;
  }
  std::string line, key, value;
  while (std::getline(in, line)) {
    if (!parse_line(line, key, value)) continue;
    // A variable set to an empty text also counts as set. When a key occurs twice in the file, the
    // first entry wins for the same reason.
    if (std::getenv(key.c_str())) continue;
    if (::setenv(key.c_str(), value.c_str(), 0) == 0) ++result.variables_set;
  }
  result.outcome = DotenvOutcome::Loaded;
  return result;
}

}  // namespace vx::settings
