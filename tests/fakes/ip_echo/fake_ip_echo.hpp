#pragma once
// Test fixtures: a helper that starts a fake service (a Python script that
// prints one JSON line with its ports and ends when its stdin closes), a
// plain-HTTP call for the fakes' control ports, and the fake IP-echo service.
// Everything listens on 127.0.0.1 only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::testing {

// A child process whose stdin we hold open and whose first stdout line we read.
class FakeServiceProcess {
 public:
  explicit FakeServiceProcess(const std::vector<std::string>& argv) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      close(in_pipe[1]);
      close(out_pipe[0]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    stdin_fd_ = in_pipe[1];
    std::string line;
    char c;
    while (read(out_pipe[0], &c, 1) == 1 && c != '\n') line += c;
    close(out_pipe[0]);
    first_line_ = nlohmann::json::parse(line, nullptr, false);
  }
  ~FakeServiceProcess() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  FakeServiceProcess(const FakeServiceProcess&) = delete;
  FakeServiceProcess& operator=(const FakeServiceProcess&) = delete;

  // The JSON line the service printed at start (discarded when unreadable).
  const nlohmann::json& first_line() const { return first_line_; }

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  nlohmann::json first_line_;
};

// One plain HTTP/1.0 request to 127.0.0.1:port; the reply body.
inline std::string control_call(int port, const std::string& method, const std::string& path,
                                const std::string& body = {}) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("control port refused");
  }
  std::string request =
      method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
      "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = write(fd, request.data() + sent, request.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    reply.append(buf, static_cast<std::size_t>(n));
  close(fd);
  auto split = reply.find("\r\n\r\n");
  return split == std::string::npos ? std::string() : reply.substr(split + 4);
}

// A loopback address where nothing listens: connections are refused.
inline std::string refused_https_url() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  close(fd);
  return "https://127.0.0.1:" + std::to_string(port) + "/";
}

// The fake IP-echo service; its certificate must be one the client trusts
// (the back-end fake's server certificate for 127.0.0.1 serves).
class FakeIpEcho {
 public:
  FakeIpEcho(const std::string& cert_file, const std::string& key_file)
      : process_({"/usr/bin/python3",
                  std::string(VX_SOURCE_DIR) + "/tests/fakes/ip_echo/fake_ip_echo.py", "--cert",
                  cert_file, "--key", key_file}) {
    const auto& line = process_.first_line();
    if (line.is_object()) {
      port_ = line.value("port", 0);
      control_port_ = line.value("control_port", 0);
    }
  }

  bool started() const { return port_ != 0; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

  // The next answers: this status and body (a default body is the caller's
  // address and a line break).
  void set_reply(int status, const std::string& body) {
    control_call(control_port_, "POST", "/reply",
                 nlohmann::json{{"status", status}, {"body", body}}.dump());
  }
  void reset() { control_call(control_port_, "POST", "/reset"); }
  std::size_t request_count() const {
    auto list =
        nlohmann::json::parse(control_call(control_port_, "GET", "/requests"), nullptr, false);
    return list.is_array() ? list.size() : 0;
  }

 private:
  FakeServiceProcess process_;
  int port_ = 0;
  int control_port_ = 0;
};

}  // namespace vx::testing
