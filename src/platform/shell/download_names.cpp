/*
 * Turns a name suggested by a page into a new, empty file in the download folder: the name is
 * cleaned, then numbered candidates are tried until one can be created.
 */
#include "platform/shell/download_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vx::shell {

namespace {
constexpr int kMaxCandidates = 1000;
}  // namespace

std::string download_base_name(const std::string& suggested) {
  std::string name = suggested;
  // Both separators count, so "C:\dir\a.txt" is cut to "a.txt" as well.
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  std::string clean;
  for (unsigned char c : name) {
    // Bytes from 0x80 up pass, which keeps UTF-8 names intact.
    if (c >= 0x20 && c != 0x7f) clean.push_back(static_cast<char>(c));
  }
  // A leading dot would hide the file; "." and ".." are no names.
  auto first = clean.find_first_not_of('.');
  clean = first == std::string::npos ? std::string() : clean.substr(first);
  // Counted in bytes; the longest suffix, " (999)", brings a name to 206, below the usual limit of
  // 255.
  if (clean.size() > 200) clean.resize(200);
  return clean.empty() ? std::string("download") : clean;
}

// "a.tar.gz" with n = 2 gives "a.tar (2).gz": only the last extension stays behind the number.
std::string numbered_name(const std::string& base, int n) {
  if (n <= 0) return base;
  const auto dot = base.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
  return stem + " (" + std::to_string(n) + ")" + ext;
}

std::optional<std::filesystem::path> reserve_download_file(const std::filesystem::path& folder,
                                                           const std::string& suggested) {
  const std::string base = download_base_name(suggested);
  for (int n = 0; n < kMaxCandidates; ++n) {
    const std::filesystem::path candidate = folder / numbered_name(base, n);
    // O_EXCL makes the existence check and the creation one step, so two downloads cannot get the
    // same name.
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Only a taken name is worth another number; other errors, such as a missing folder, end the
    // search.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vx::shell
