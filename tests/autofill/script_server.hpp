#pragma once
// Runs a Python stand-in server from tests/fakes on 127.0.0.1: it prints
// {"port": P, "ca_file": "..."} on its first line and ends when its standard
// input closes, which the destructor does.
#include <string>

namespace vx::autofill::testing {

class ScriptServer {
 public:
  explicit ScriptServer(const std::string& script_below_fakes);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  bool started() const { return port_ != 0; }
  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace vx::autofill::testing
