/*
 * Writes the content to a temporary neighbour of the target and then renames it into place. Once
 * the temporary file exists, a failing step removes it and returns the system's reason, and the
 * target keeps its old content.
 */
#include "base/text/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vx {
namespace {

std::string os_error(const char* what, const std::filesystem::path& path, int code) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(code);
}

}  // namespace

Result<Unit, std::string> write_file_atomically(const std::filesystem::path& file,
                                                std::string_view content, mode_t mode) {
  // A name of its own for each writer, so two processes writing the same
  // file never write into one temporary file.
  std::string name = file.string() + ".tmp.XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  const std::filesystem::path temp = name;
  if (fd < 0) return err(os_error("cannot write", temp, errno));
  auto fail = [&](const char* what, const std::filesystem::path& path) {
    // Saved first because close and unlink may overwrite errno.
    const int code = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return err(os_error(what, path, code));
  };
  // mkostemp creates the file as 0600, so the requested mode has to be set explicitly.
  if (::fchmod(fd, mode) != 0) return fail("cannot write", temp);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // A write may take fewer bytes than asked, so the loop goes on from the first unwritten one.
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", temp);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot write", temp);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return err(os_error("cannot write", temp, code));
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return err(os_error("cannot replace", file, code));
  }
  return Unit{};
}

}  // namespace vx
