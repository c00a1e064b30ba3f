/*
 * Runs a Python script as a child process and talks to it in JSON lines over two pipes. A reader
 * thread turns the child's output into a list guarded by one mutex, and waiting callers are woken
 * for each new line and once at the end of output. Teardown relies on order: the child's input
 * closes first, then the process is reaped, then the reader is joined.
 */
#include "python_fake.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vx::testing {

std::string fake_script(const std::string& relative) {
  return std::string(VX_TESTS_DIR) + "/fakes/" + relative;
}

// One import statement tests the whole list, so {"dbus", "gi"} runs "import dbus,gi" and a single
// failure names both modules in the answer.
std::string missing_python_modules(const std::vector<std::string>& modules) {
  if (access(kSystemPython, X_OK) != 0) return std::string(kSystemPython) + " is not installed";
  std::string command = std::string(kSystemPython) + " -c 'import ";
  for (std::size_t i = 0; i < modules.size(); ++i) command += (i ? "," : "") + modules[i];
  command += "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::string text = "python modules missing for " + std::string(kSystemPython) + ":";
    for (auto& m : modules) text += " " + m;
    return text;
  }
  return {};
}

std::unique_ptr<PythonFake> PythonFake::start(const std::string& script,
                                              const std::vector<std::string>& args) {
  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec drops the original descriptors in the child, while the dup2 copies on 0 and 1
  // stay open. Otherwise the child would hold a write end of its own input and never see it close.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return nullptr;
  }
  std::vector<std::string> argv_text = {kSystemPython, script};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_text, which must not change from here until the exec.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    execv(kSystemPython, argv.data());
    // Reached only when the exec fails; start() has still returned an object, and wait_exit() then
    // gives 127.
    _exit(127);
  }
  close(in_pipe[0]);
  // While the parent held this write end, read_loop() would never see the end of output.
  close(out_pipe[1]);
  std::unique_ptr<PythonFake> fake(new PythonFake);
  fake->pid_ = pid;
  fake->in_fd_ = in_pipe[1];
  fake->out_fd_ = out_pipe[0];
  fake->reader_ = std::thread([f = fake.get()] { f->read_loop(); });
  return fake;
}

PythonFake::~PythonFake() {
  if (in_fd_ >= 0) close(in_fd_);
  if (pid_ > 0) {
    if (wait_exit(std::chrono::seconds(3)) == -1) {
      // killed there
    }
  }
  if (reader_.joinable()) reader_.join();
  if (out_fd_ >= 0) close(out_fd_);
}

void PythonFake::read_loop() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    // A read may end in mid-line or hold several lines, so the unfinished rest waits here for the
    // next chunk.
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      auto line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      auto value = nlohmann::json::parse(line, nullptr, false);
      // Output that is not JSON is skipped, not treated as an error.
      if (value.is_discarded()) continue;
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(value));
      // Pushed under the same lock as the line, because both lists share one index.
      taken_.push_back(false);
      cv_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  cv_.notify_all();
}

void PythonFake::send(const nlohmann::json& command) {
  std::string text = command.dump() + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(in_fd_, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::optional<nlohmann::json> PythonFake::wait_for(
    const std::function<bool(const nlohmann::json&)>& want, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<nlohmann::json> found;
  // The predicate runs with the mutex held, so it must not call back into this object. Lines
  // passed over stay available: waiting for the second line leaves the first for a later wait.
  cv_.wait_for(lock, timeout, [&] {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (!taken_[i] && want(lines_[i])) {
        taken_[i] = true;
        found = lines_[i];
        return true;
      }
    }
    // Ended output stops the wait early, with nothing found.
    return ended_;
  });
  return found;
}

std::optional<nlohmann::json> PythonFake::wait_event(const std::string& event,
                                                     const std::string& name,
                                                     std::chrono::milliseconds timeout) {
  return wait_for(
      [&](const nlohmann::json& line) {
        return line.value("event", "") == event &&
               (name.empty() || (line.contains("name") && line["name"].is_string() &&
                                 line["name"].get<std::string>() == name));
      },
      timeout);
}

std::vector<nlohmann::json> PythonFake::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

int PythonFake::wait_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Marks the child as reaped, so a later call gives -1 at once and the destructor sends no
      // signal.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    usleep(10'000);
  }
}

nlohmann::json run_python_once(const std::string& script, const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout) {
  auto fake = PythonFake::start(script, args);
  if (!fake) return nullptr;
  // The exit can come before the reader has drained the pipe, hence the second wait below.
  fake->wait_exit(timeout);
  // Until the reader has seen the end of the output.
  fake->wait_for([](const nlohmann::json&) { return false; }, std::chrono::seconds(5));
  auto lines = fake->lines();
  fake.reset();
  if (lines.empty()) return nullptr;
  return lines.back();
}

}  // namespace vx::testing
