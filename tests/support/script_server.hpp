#pragma once
// Runs a Python stand-in server from tests/fakes on 127.0.0.1: it prints
// {"port": P[, "ca_file": "..."]} on its first line and ends when its
// standard input closes, which the destructor does (a server that does not
// end within 5 s is killed).
#include <string>
#include <vector>

namespace vx::testing {

class ScriptServer {
 public:
  explicit ScriptServer(const std::string& script_below_fakes,
                        std::vector<std::string> arguments = {});
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  bool started() const { return port_ != 0; }
  int port() const { return port_; }
  // The test CA that signed the server's certificate; empty for plain HTTP.
  const std::string& ca_file() const { return ca_file_; }
  // "https://127.0.0.1:<port>"
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace vx::testing
