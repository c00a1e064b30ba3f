#pragma once
// Test fixture: runs the fake back end (tests/fakes/backend/fake_backend.py)
// as a child process on 127.0.0.1, points VORMILEX_BACKEND_URL and
// VORMILEX_CA_BUNDLE (and VORMILEX_IP_ECHO_URL) at it, and stops it
// (restoring them) when dropped.
// The control API it wraps is described in tests/fakes/backend/README.md.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vx::testing {

class FakeBackend {
 public:
  struct Options {
    // 0: any free port. A fixed port lets a test start the back end late.
    std::uint16_t port = 0;
    // Folder for the test CA; empty makes a temporary one. Reusing the folder
    // of an earlier instance keeps its CA, so the client trusts both.
    std::string cert_dir;
    bool set_environment = true;
  };

  // Starts it and waits for it to listen; null (with a test failure
  // recorded) when it does not come up.
  static std::unique_ptr<FakeBackend> start(Options options);
  static std::unique_ptr<FakeBackend> start() { return start(Options{}); }
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  // Ends the process now (the environment stays until destruction).
  void stop();

  std::uint16_t port() const { return port_; }
  std::uint16_t control_port() const { return control_port_; }
  // "https://127.0.0.1:<port>/"
  std::string base_url() const;
  // The stand-in IP-echo service on the same server.
  std::string ip_echo_url() const { return base_url() + "ipecho"; }
  const std::string& ca_file() const { return ca_file_; }
  // A CA that did not sign the server's certificate.
  const std::string& other_ca_file() const { return other_ca_file_; }
  const std::string& cert_dir() const { return cert_dir_; }

  // One control call; the JSON answer (null when the call failed, with a
  // test failure recorded).
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr);

  // Queues scripted replies for an endpoint path word ("*": any endpoint).
  void script(const std::string& endpoint, const nlohmann::json& replies);
  // Every request received since the last reset, oldest first.
  nlohmann::json requests();
  // Forgets recorded requests and scripts.
  void reset();
  // Also forgets accounts, sessions, shares and the directory.
  void reset_all();
  // Gives the back end a channel key for a platform id, skipping the exchange.
  void set_session_key(const std::string& platformid, const std::string& key_text);
  // {platformid: channel key text}
  nlohmann::json sessions();
  // Adds or changes an account: {"mobileno", "pass"?, "token"?, "salt"?}.
  nlohmann::json add_account(const nlohmann::json& account);

  // A port on 127.0.0.1 that was free a moment ago.
  static std::uint16_t free_port();

 private:
  FakeBackend() = default;

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t control_port_ = 0;
  std::string ca_file_;
  std::string other_ca_file_;
  std::string cert_dir_;
  bool own_cert_dir_ = false;
  bool set_environment_ = false;
  std::optional<std::string> saved_backend_url_;
  std::optional<std::string> saved_ca_bundle_;
  std::optional<std::string> saved_ip_echo_url_;
};

}  // namespace vx::testing
