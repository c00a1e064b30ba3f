/*
 * Serves a site folder through a Python child process that lives as long as the object. The
 * constructor passes the folder as the script's argument, then blocks on the child's first output
 * line, which must be a JSON object naming the port and the CA file. The open input pipe keeps the
 * child running; the destructor closes it and then reaps the process.
 */
#include "fakes/update_server/fake_update_server.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

extern char** environ;

namespace vx::testing {

FakeUpdateServer::FakeUpdateServer(const std::filesystem::path& site_folder) {
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0) return;
  if (pipe(from_child) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  std::string interpreter = "/usr/bin/python3";
  std::string script = std::string(VX_SOURCE_DIR) + "/tests/fakes/update_server/update_server.py";
  std::string site = site_folder.string();
  char* argv[] = {interpreter.data(), script.data(), site.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, interpreter.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  // With the parent's copy closed, a child that dies before printing ends the read loop below
  // instead of blocking it.
  close(from_child[1]);
  // Stored before the result of the spawn is looked at, so the destructor closes it after a failed
  // start too.
  control_fd_ = to_child[1];
  if (rc == 0) {
    pid_ = pid;
    std::string line;
    char c = 0;
    while (read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
    auto info = nlohmann::json::parse(line, nullptr, false);
    if (info.is_object() && info.contains("port") && info.contains("ca_file")) {
      port_ = info["port"].get<int>();
      ca_file_ = info["ca_file"].get<std::string>();
    }
  }
  close(from_child[0]);
}

FakeUpdateServer::~FakeUpdateServer() {
  // Closing its standard input ends the server.
  if (control_fd_ >= 0) close(control_fd_);
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

}  // namespace vx::testing
