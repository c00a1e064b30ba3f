/*
 * Copies a verified update into a hidden temporary file next to the executable and renames it over
 * the old one. The copy is hashed on the way and must match the hash stored at verification before
 * it gets the old file's mode and takes its place. Until the rename the old executable is
 * untouched, and PendingFile removes the unfinished copy on each failure.
 */
#include "updater/update_install.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace vx::updater {
namespace {

Err<UpdateError> install_error(const std::string& what, int os_error = 0) {
  std::string text = "update cannot be installed: " + what;
  if (os_error != 0) text += ": " + std::string(std::strerror(os_error));
  return update_error(UpdateErrorKind::InstallFailed, std::move(text));
}

// Removes the new file unless it was renamed into place.
struct PendingFile {
  std::string path;
  int fd = -1;
  // An fd of -1 and an empty path mean there is nothing left to do, so code that has closed or
  // renamed the file must reset the matching field.
  ~PendingFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

std::filesystem::path executable_link() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

const std::filesystem::path& executable_at_start() {
  static const std::filesystem::path path = executable_link();
  return path;
}

// Read before main: once an install has replaced the file, the link names
// the old one, "<path> (deleted)".
[[maybe_unused]] const bool kExecutableRead = !executable_at_start().empty();

}  // namespace

// Empty when the link could not be read at start; install_verified_update refuses an empty path.
std::filesystem::path running_executable() { return executable_at_start(); }

UpdateResult<Unit> install_verified_update(const VerifiedUpdate& update,
                                           const std::filesystem::path& executable) {
  struct stat old {};
  if (executable.empty() || ::stat(executable.c_str(), &old) != 0) {
    return install_error("the executable " + executable.string() + " cannot be found", errno);
  }
  if (!S_ISREG(old.st_mode)) return install_error("the executable is not a regular file");
  // Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the
  // file type bits.
  const mode_t mode = old.st_mode & 07777;
  const std::filesystem::path folder = executable.parent_path();

  PendingFile next;
  // Built by appending: GCC 12 at -O3 warns (falsely) on "." + string.
  std::string name = ".";
  name += executable.filename().string();
  name += ".update-XXXXXX";
  // The same folder keeps both names on one file system, which rename needs to replace the file in
  // one step.
  next.path = (folder / name).string();
  next.fd = mkostemp(next.path.data(), O_CLOEXEC);
  if (next.fd < 0) {
    const int e = errno;
    // No file was made, so the destructor must not unlink the name.
    next.path.clear();
    return install_error("no new file can be made in " + folder.string(), e);
  }

  // Copy from the descriptor that was verified, hashing what is written, so
  // the bytes put in place are exactly the bytes whose signature held.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buffer(1 << 16);
  off_t offset = 0;
  while (true) {
    // Reading by offset from 0 does not depend on where the download left the descriptor's
    // position.
    ssize_t n = ::pread(update.file.fd(), buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return install_error("the update file cannot be read", errno);
    }
    if (n == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(next.fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return install_error("the new executable cannot be written", errno);
      }
      done += w;
    }
    offset += n;
  }
  Blake2b512 copied{};
  crypto_generichash_final(&state, copied.data(), copied.size());
  // Both hashes are 64-byte BLAKE2b without a key, so equal content gives equal values.
  if (copied != update.hash) return install_error("the update file changed after it was verified");

  // The copy stays 0600 until its hash has matched. Setting the mode after the last write matters
  // too, since writing can clear the set-user-ID bit.
  if (::fchmod(next.fd, mode) != 0) return install_error("the mode cannot be set", errno);
  // The content must reach the disk before the rename, or a crash could leave the executable's
  // name on an incomplete file.
  if (::fsync(next.fd) != 0) return install_error("the new executable cannot be flushed", errno);
  ::close(next.fd);
  next.fd = -1;
  if (::rename(next.path.c_str(), executable.c_str()) != 0) {
    return install_error("the executable cannot be replaced", errno);
  }
  // The temporary name no longer exists; an empty path tells the destructor to leave it alone.
  next.path.clear();
  // Make the rename itself durable.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new executable is already in place, so a folder that cannot be opened or flushed does not
  // turn the install into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Unit{};
}

}  // namespace vx::updater
