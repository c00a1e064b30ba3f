/*
 * Builds a small D-Bus world out of two child processes and a separate control connection. start()
 * works in a fixed order: the bus daemon prints its address, the address goes into the
 * environment, and the fake service launched next inherits it. Tests then exchange JSON text with
 * the fake through one D-Bus method, once with control() or repeatedly with wait_for(). Teardown
 * runs the other way, from connection to service to bus.
 */
#pragma once
// Test fixture: a private system-type bus (dbus-daemon, allow-all policy) on
// a socket in a temporary folder, DBUS_SYSTEM_BUS_ADDRESS pointed at it, and
// the fake org.bluez of tests/fakes/bluez/fake_bluez.py on it. Dropping it
// stops both and restores the variable. control() drives the fake's test
// interface (see tests/fakes/bluez/README.md).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/python_fake.hpp"

namespace vx::test_support {

class FakeBluez {
 public:
  struct Options {
    // Has an effect only while bluez is true, since it becomes an argument of the fake's script.
    bool adapter = true;
    bool bluez = true;  // false: the bus only, nobody owns org.bluez
  };

  static std::unique_ptr<FakeBluez> start(Options options) {
    std::unique_ptr<FakeBluez> f(new FakeBluez());
    std::string templ = (std::filesystem::temp_directory_path() / "vx-bluez-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
      ADD_FAILURE() << "fake BlueZ: no temporary folder";
      return nullptr;
    }
    f->dir_ = templ;
    const std::string config = vx::testing::fake_script("bluez/system-bus.conf");
    int bus_out = -1;
    f->bus_pid_ =
        spawn({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
              nullptr, &bus_out);
    if (f->bus_pid_ < 0) return nullptr;
    auto printed = read_line(bus_out);
    ::close(bus_out);
    if (!printed || printed->empty()) {
      ADD_FAILURE() << "fake BlueZ: dbus-daemon did not start";
      return nullptr;
    }
    const std::string address = *printed;
    // The old address must be saved before setenv replaces it.
    if (const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS")) f->saved_address_ = old;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    f->address_ = address;
    if (options.bluez) {
      std::vector<std::string> args = {"/usr/bin/python3",
                                       vx::testing::fake_script("bluez/fake_bluez.py")};
      if (!options.adapter) args.push_back("--no-adapter");
      f->bluez_pid_ = spawn(args, &f->stdin_fd_, &f->stdout_fd_);
      // Waiting for the "ready" line keeps a test from calling the fake before it reports itself
      // up. End of file, a timeout or any other first line counts as a failed start.
      if (f->bluez_pid_ < 0 || !f->wait_ready()) {
        ADD_FAILURE() << "fake BlueZ did not start";
        return nullptr;
      }
    }
    try {
      // The address is given explicitly, so this connection does not depend on the environment
      // variable. The proxy is made even with bluez false, but control() then has nobody to answer
      // it.
      f->connection_ = sdbus::createSessionBusConnectionWithAddress(address);
      f->proxy_ = sdbus::createProxy(*f->connection_, "org.bluez", "/test");
    } catch (const sdbus::Error& e) {
      ADD_FAILURE() << "fake BlueZ: control connection: " << e.getMessage();
      return nullptr;
    }
    return f;
  }
  static std::unique_ptr<FakeBluez> start() { return start(Options{}); }

  ~FakeBluez() {
    // The proxy uses the connection by reference, so it has to go first.
    proxy_.reset();
    connection_.reset();
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    // The fake is stopped before the bus it is connected to.
    stop(bluez_pid_);
    stop(bus_pid_);
    if (saved_address_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_address_->c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  const std::string& address() const { return address_; }

  // A D-Bus error, including no reply within 5 seconds, records a test failure and returns null.
  nlohmann::json control(const nlohmann::json& message) {
    std::string answer;
    try {
      proxy_->callMethod("Call")
          .onInterface("org.vormilex.test.Control")
          .withTimeout(std::chrono::seconds(5))
          .withArguments(message.dump())
          .storeResultsTo(answer);
    } catch (const sdbus::Error& e) {
      ADD_FAILURE() << "fake BlueZ control " << message.dump() << ": " << e.getMessage();
      return nullptr;
    }
    return nlohmann::json::parse(answer);
  }

  // Waits until pred(control(message)) holds.
  template <class Pred>
  bool wait_for(const nlohmann::json& message, Pred pred, int timeout_ms = 5000) {
    // Only the sleeps are counted: 5000 ms means up to 500 tries, and slow calls make the real
    // wait longer. The predicate must cope with null, which control() returns on an error; that
    // error stays a test failure even if a later try succeeds. A timeout of 0 returns false
    // without asking.
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      if (pred(control(message))) return true;
      usleep(10000);
    }
    return false;
  }

 private:
  FakeBluez() = default;

  // A null in_fd or out_fd leaves that stream shared with the parent; otherwise the caller
  // receives the parent's pipe end and must close it. execv does no PATH search, so the first
  // argument must be a path to the program.
  static pid_t spawn(const std::vector<std::string>& args, int* in_fd, int* out_fd) {
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    if (in_fd && pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
    if (out_fd && pipe2(out_pipe, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      if (in_fd) dup2(in_pipe[0], 0);
      if (out_fd) dup2(out_pipe[1], 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (in_fd) {
      ::close(in_pipe[0]);
      *in_fd = in_pipe[1];
    }
    if (out_fd) {
      ::close(out_pipe[1]);
      *out_fd = out_pipe[0];
    }
    return pid;
  }

  static std::optional<std::string> read_line(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      // Short waits of 100 ms let the loop recheck its 20-second deadline even when nothing
      // arrives.
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fd, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }

  bool wait_ready() { return read_line(stdout_fd_) == std::optional<std::string>("ready"); }

  static void stop(pid_t pid) {
    // -1 marks a process that was never started; passed to kill, it would signal every process the
    // user may reach.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Gives about 2 seconds (200 tries of 10 ms) to exit on SIGTERM. The final waitpid can block
    // because SIGKILL cannot be ignored, and it leaves no zombie.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  std::string dir_;
  std::string address_;
  std::optional<std::string> saved_address_;
  pid_t bus_pid_ = -1;
  pid_t bluez_pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IProxy> proxy_;
};

}  // namespace vx::test_support
