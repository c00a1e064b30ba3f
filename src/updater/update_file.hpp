#pragma once
// A downloaded update file: created 0600 in the data folder, kept open, and
// deleted when the object goes away unless it was handed on.
#include <cstdint>
#include <filesystem>

#include "updater/minisign_signature.hpp"
#include "updater/update_error.hpp"

namespace vx::updater {

inline constexpr const char* kUpdateFilePrefix = "vormilex-update-";
inline constexpr const char* kUpdateFileSuffix = ".part";

class UpdateFile {
 public:
  static UpdateResult<UpdateFile> create(const std::filesystem::path& folder);
  UpdateFile(UpdateFile&& other) noexcept;
  UpdateFile& operator=(UpdateFile&& other) noexcept;
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;
  ~UpdateFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Appends; false with errno set when the bytes cannot all be written.
  bool append(const char* data, std::size_t size);
  // The whole content's BLAKE2b-512, read back through the open descriptor.
  UpdateResult<Blake2b512> hash() const;
  // The whole content (at most `limit` bytes).
  UpdateResult<std::string> read_all(std::uint64_t limit) const;
  std::uint64_t size() const;

 private:
  UpdateFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  void release();
  int fd_ = -1;
  std::filesystem::path path_;
};

// Removes update files that an earlier run left in the folder.
void remove_stale_update_files(const std::filesystem::path& folder);

}  // namespace vx::updater
