#pragma once
// Starts https_server.py (beside this file) on 127.0.0.1 and stops it when
// the object goes away. The server prints its port and the file of the test
// CA that signed its certificate; it ends when its standard input closes.
#include <string>

namespace vx::testing {

class FakeHttpsServer {
 public:
  FakeHttpsServer();
  ~FakeHttpsServer();
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  bool started() const { return port_ != 0; }
  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }
  // "https://127.0.0.1:<port>"
  std::string base_url() const;

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace vx::testing
