/*
 * Finds the nearest .env file from a start directory upwards, parses it and adds its variables to
 * the process environment. load_dotenv() drives the steps: search, file check, bounded read,
 * parse_dotenv_text(), then set_missing_variables(). Variables already in the environment win over
 * the file, and within the file the first definition of a name wins. Lines that cannot be used
 * become warnings and do not stop the load.
 */
#include "base/settings/dotenv.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <list>
#include <mutex>
#include <unordered_set>

#include "base/text/utf8.hpp"

extern char** environ;

namespace vx::settings {
namespace {

std::string_view trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Accepts a regular file owned by the effective user that neither group nor others may write: mode
// 0644 passes, 0664 does not. stat() follows symbolic links, so the target is what gets judged.
bool is_trusted(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_uid != ::geteuid()) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool is_variable_name(std::string_view name) {
  // "export" is refused as a name, so the line export=1 gives a warning and no variable.
  if (name.empty() || name == "export") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!(letter || (digit && i > 0))) return false;
  }
  return true;
}

// The strings and arrays handed to `environ` must live as long as the
// process: the C library keeps pointing at them.
std::mutex g_env_mutex;
// A deque does not move its elements when it grows at the end. Short strings keep their characters
// inside the object, so moving them would break the pointers in environ and the views in present.
std::deque<std::string> g_env_strings;
std::list<std::vector<char*>> g_env_arrays;

// setenv scans the whole environment on every call, which makes many
// variables quadratic; one new array is built instead.
int set_missing_variables(const std::vector<std::pair<std::string, std::string>>& variables) {
  std::lock_guard lock(g_env_mutex);
  std::unordered_set<std::string_view> present;
  std::vector<char*> next;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    present.insert(entry.substr(0, entry.find('=')));
    next.push_back(*e);
  }
  int added = 0;
  for (const auto& [name, value] : variables) {
    // Covers names from the old environment and names added earlier in this loop.
    if (present.count(name) != 0) continue;
    std::string& stored = g_env_strings.emplace_back(name + "=" + value);
    present.insert(std::string_view(stored).substr(0, name.size()));
    next.push_back(stored.data());
    ++added;
  }
  // With nothing to add, the copied array is dropped and environ stays as it is.
  if (added == 0) return 0;
  // environ is read up to a null pointer, so the array needs this end mark before it is published.
  next.push_back(nullptr);
  environ = g_env_arrays.emplace_back(std::move(next)).data();
  return added;
}

}  // namespace

DotenvText parse_dotenv_text(std::string_view text) {
  DotenvText out;
  std::unordered_set<std::string> seen;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    ++line_no;
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view raw = text.substr(pos, nl - pos);
    // Steps past the newline. For a last line without one this is size + 1, which ends the loop; a
    // final newline yields no extra empty line.
    pos = nl + 1;

    if (raw.find('\0') != std::string_view::npos) {
      out.warnings.push_back({line_no, "line holds a NUL character"});
      continue;
    }
    if (!is_valid_utf8(raw)) {
      out.warnings.push_back({line_no, "line is not valid UTF-8"});
      continue;
    }
    // trim() also takes off the \r of a CRLF line end.
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line.substr(0, 7) == "export " || line.substr(0, 7) == "export\t") {
      line = trim(line.substr(7));
    }
    auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      out.warnings.push_back({line_no, "line is not NAME=VALUE"});
      continue;
    }
    std::string_view key = trim(line.substr(0, eq));
    // Only the first = splits the line, so A=b=c gives A the value b=c.
    std::string_view value = trim(line.substr(eq + 1));
    if (!is_variable_name(key)) {
      out.warnings.push_back({line_no, "name is not a variable name"});
      continue;
    }
    // The size test keeps a lone quote character from matching itself as both ends. A value quoted
    // at both ends keeps its inner spaces and any # in it.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    } else {
      // A # starts a comment only after a space: abc # note gives abc, while abc#1 stays whole.
      auto hash = value.find(" #");
      if (hash != std::string_view::npos) value = trim(value.substr(0, hash));
    }
    if (!seen.emplace(key).second) continue;
    out.variables.emplace_back(std::string(key), std::string(value));
  }
  return out;
}

DotenvResult load_dotenv(const std::filesystem::path& start) {
  DotenvResult result;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(start, ec);
  if (ec) return result;
  while (true) {
    auto candidate = dir / ".env";
    if (std::filesystem::exists(candidate, ec)) {
      result.path = candidate;
      break;
    }
    // At the root the parent is the directory itself, which ends the search with path unset.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return result;
    dir = dir.parent_path();
  }
  // The search has already stopped at the nearest file, so a refused one is not replaced by
  // another further up.
  if (!is_trusted(*result.path)) {
    result.outcome = DotenvOutcome::Untrusted;
    return result;
  }
  std::ifstream in(*result.path, std::ios::binary);
  if (!in) {
    result.outcome = DotenvOutcome::Unreadable;
    return result;
  }
  // One byte more than the limit is asked for, so a file over it can be told from one that fits
  // exactly.
  std::string text(kDotenvMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kDotenvMaxBytes) {
    // Whatever line the cut falls in is dropped whole.
    text.resize(kDotenvMaxBytes);
    auto last_nl = text.rfind('\n');
    // Keeps the last newline: A=1\nB= is cut back to A=1\n. Without any newline nothing is left to
    // parse.
    text.resize(last_nl == std::string::npos ? 0 : last_nl + 1);
    result.warnings.push_back({0, "file is larger than 1 MiB; the rest is ignored"});
  }
  DotenvText parsed = parse_dotenv_text(text);
  result.warnings.insert(result.warnings.end(), parsed.warnings.begin(), parsed.warnings.end());
  result.variables_set = set_missing_variables(parsed.variables);
  result.outcome = DotenvOutcome::Loaded;
  return result;
}

}  // namespace vx::settings
