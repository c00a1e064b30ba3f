/*
 * Owns one temporary file on disk through a descriptor and a path, which are set together at
 * creation and given up together. Content is appended in pieces, then hashed or read back through
 * the same descriptor, so a later change of what the path names does not alter what is read.
 * Moving hands the file on, and the last holder deletes it when destroyed.
 */
#include "updater/update_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vx::updater {
namespace {

Err<UpdateError> file_error(const std::string& what) {
  // Taken before the text is built, as the string work below may change errno.
  const int os_error = errno;
  return update_error(UpdateErrorKind::FileError,
                      "update file " + what + ": " + std::string(std::strerror(os_error)));
}

}  // namespace

UpdateResult<UpdateFile> UpdateFile::create(const std::filesystem::path& folder) {
  // The hash below needs libsodium ready; safe to call more than once.
  if (sodium_init() < 0) {
    return update_error(UpdateErrorKind::FileError,
                        "update file cannot be checked: libsodium failed to start");
  }
  // mkostemps needs the six X right before the suffix, whose length it is told, and writes the
  // chosen characters over them. Afterwards `pattern` is the real path.
  std::string pattern =
      (folder / (std::string(kUpdateFilePrefix) + "XXXXXX" + kUpdateFileSuffix)).string();
  // mkostemps makes the file 0600 and opens it exclusively.
  int fd = mkostemps(pattern.data(), static_cast<int>(std::strlen(kUpdateFileSuffix)), O_CLOEXEC);
  if (fd < 0) return file_error("cannot be created in " + folder.string());
  return UpdateFile(fd, pattern);
}

UpdateFile::UpdateFile(UpdateFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // The source is left with no descriptor and no path, so its destructor neither closes nor
  // unlinks the file that now belongs here.
  other.fd_ = -1;
  other.path_.clear();
}

UpdateFile& UpdateFile::operator=(UpdateFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is deleted and closed first; overwriting the members would leak both.
    release();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
    other.path_.clear();
  }
  return *this;
}

UpdateFile::~UpdateFile() { release(); }

void UpdateFile::release() {
  if (!path_.empty()) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool UpdateFile::append(const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take fewer bytes than asked: of 100 it may take 60, and the next round offers
    // the remaining 40.
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Gives 0 when fstat fails, the same answer as for an empty file.
std::uint64_t UpdateFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

UpdateResult<Blake2b512> UpdateFile::hash() const {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buffer(1 << 16);
  off_t offset = 0;
  while (true) {
    // pread takes its own offset and leaves the descriptor's position alone, so reading back does
    // not disturb where the next append goes.
    ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_error("cannot be read");
    }
    if (n == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    offset += n;
  }
  Blake2b512 out{};
  crypto_generichash_final(&state, out.data(), out.size());
  return out;
}

UpdateResult<std::string> UpdateFile::read_all(std::uint64_t limit) const {
  const std::uint64_t total = size();
  if (total > limit) {
    // No system call failed here, so errno is set by hand to give file_error a reason to print.
    errno = EFBIG;
    return file_error("cannot be read");
  }
  std::string content(total, '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n =
        ::pread(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_error("cannot be read");
    }
    // The file got shorter than its measured size; the resize below cuts off the zero bytes that
    // were not filled.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  content.resize(done);
  return content;
}

void remove_stale_update_files(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kUpdateFilePrefix) && name.ends_with(kUpdateFileSuffix)) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

}  // namespace vx::updater
