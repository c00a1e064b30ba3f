/*
 * Runs a Python HTTPS server as a child process for the lifetime of the object. The constructor
 * spawns it with pipes as standard input and output and blocks until it has printed one JSON line,
 * from which the port and the CA file are taken. The destructor closes the input pipe and waits
 * for the child, so the script must exit at end of input.
 */
#include "fakes/https_server/fake_https_server.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

extern char** environ;

namespace vx::testing {

FakeHttpsServer::FakeHttpsServer() {
  int in[2];
  int out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child must not keep the write end of its own input, or it would never see the end of it.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string script =
      std::string(VX_SOURCE_DIR) + "/tests/fakes/https_server/https_server.py";
  char python[] = "/usr/bin/python3";
  std::string script_arg = script;
  char* argv[] = {python, script_arg.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, python, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  stdin_fd_ = in[1];
  if (rc != 0) {
    close(out[0]);
    return;
  }
  pid_ = pid;
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // Unreadable output gives a discarded value instead of an exception, and port_ keeps its initial
  // value.
  auto info = nlohmann::json::parse(line, nullptr, false);
  if (info.is_object() && info.contains("port")) {
    port_ = info["port"].get<int>();
    ca_file_ = info["ca_file"].get<std::string>();
  }
}

FakeHttpsServer::~FakeHttpsServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string FakeHttpsServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

}  // namespace vx::testing
