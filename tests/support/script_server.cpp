/*
 * Starts a Python script with its stdin and stdout on pipes, reads the single line it prints and
 * takes the port and CA path from that JSON. The constructor throws nothing for a failed pipe or
 * spawn: it returns early and port_ stays 0, which started() reports as false. The destructor
 * closes the stdin pipe and then reaps the child.
 */
#include "support/script_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <vector>

extern char** environ;

namespace vx::testing {

ScriptServer::ScriptServer(const std::string& script_below_fakes,
                           std::vector<std::string> arguments) {
  // Close-on-exec: a program the test starts later (a WebKit process) must
  // not hold the script's stdin open, or closing it would not end the script.
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies dup2 makes on 0 and 1 lose close-on-exec, so they survive into Python.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string script = std::string(VX_TESTS_DIR) + "/fakes/" + script_below_fakes;
  char python[] = "/usr/bin/python3";
  std::vector<char*> argv = {python, script.data()};
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, python, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of out[1] closed, a script that dies before its newline ends the read
  // loop with end-of-file.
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
  // With exceptions off, bad or empty text parses to a discarded value, which is no object.
  auto info = nlohmann::json::parse(line, nullptr, false);
  if (info.is_object() && info.contains("port")) {
    port_ = info["port"].get<int>();
    if (info.contains("ca_file")) ca_file_ = info["ca_file"].get<std::string>();
  }
}

ScriptServer::~ScriptServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    int status = 0;
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return;
      usleep(100 * 1000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
}

}  // namespace vx::testing
