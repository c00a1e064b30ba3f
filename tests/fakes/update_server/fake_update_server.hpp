#pragma once
// Runs update_server.py (beside this file) on 127.0.0.1 over a site folder
// and stops it when the object goes away.
#include <filesystem>
#include <string>

namespace vx::testing {

class FakeUpdateServer {
 public:
  explicit FakeUpdateServer(const std::filesystem::path& site_folder);
  ~FakeUpdateServer();
  FakeUpdateServer(const FakeUpdateServer&) = delete;
  FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

  bool started() const { return port_ != 0; }
  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }
  // "https://127.0.0.1:<port>"
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  int pid_ = -1;
  int control_fd_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace vx::testing
