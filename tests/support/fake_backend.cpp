/*
 * Launches a Python back end as a child process, talks to it over two pipes and one local HTTP
 * port, and undoes its changes to the three VORMILEX variables when the object goes. start() forks
 * the script, then blocks until one JSON line on its stdout gives the ports and CA files; the URLs
 * and control() depend on those values, so nothing else can come first. The script helpers are
 * thin wrappers over control(), which opens a new connection per call. The stdin pipe doubles as a
 * lifeline, since closing it tells the child to end.
 */
#include "fake_backend.hpp"
#include "python_fake.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace vx::testing {
namespace {

std::string script_path() {
  if (const char* p = std::getenv("VX_FAKE_BACKEND_SCRIPT")) return p;
  return fake_script("backend/fake_backend.py");
}

// Copies the value at once, because a later setenv may invalidate the pointer getenv returned. An
// unset variable gives nullopt, while one set to nothing gives an empty string, and restore_env
// keeps that difference.
std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Reads one line from fd, waiting at most `limit`.
std::optional<std::string> read_line(int fd, std::chrono::milliseconds limit) {
  // Reading a byte at a time leaves whatever follows the newline in the pipe. The limit covers the
  // whole line, not each byte: with 20 s allowed and 15 s gone, the next poll waits at most 5 s.
  // End of file or a read error gives nullopt at once, dropping a partial line.
  std::string line;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

// Binding to port 0 makes the kernel pick a port, which getsockname then reads back. The socket is
// closed before returning, so the port is not reserved and another process may take it. Returns 0
// on failure.
std::uint16_t FakeBackend::free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s >= 0) ::close(s);
    return 0;
  }
  const std::uint16_t port = ntohs(addr.sin_port);
  ::close(s);
  return port;
}

// The object exists before the child does, so an early return runs the destructor, which stops a
// child already recorded in pid_ and deletes a folder made here.
std::unique_ptr<FakeBackend> FakeBackend::start(Options options) {
  std::unique_ptr<FakeBackend> fb(new FakeBackend());
  fb->cert_dir_ = options.cert_dir;
  if (fb->cert_dir_.empty()) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string.
    // own_cert_dir_ is set after it succeeds; a folder passed in by the caller is never deleted.
    std::string templ =
        (std::filesystem::temp_directory_path() / "vx-fake-backend-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
      ADD_FAILURE() << "fake back end: cannot make a temporary folder";
      return nullptr;
    }
    fb->cert_dir_ = templ;
    fb->own_cert_dir_ = true;
  }

  int in_pipe[2], out_pipe[2];
  // With O_CLOEXEC the original pipe ends vanish at exec, and programs started later do not
  // inherit them. A stray copy of the stdin write end would keep the child from seeing end of
  // file.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "fake back end: pipe failed";
    return nullptr;
  }
  // Both strings are built before the fork, so the child has little left to do but redirect and
  // exec.
  const std::string script = script_path();
  const std::string port = std::to_string(options.port);
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fake back end: fork failed";
    return nullptr;
  }
  if (pid == 0) {
    // The descriptors dup2 makes do not carry the close-on-exec flag, so 0 and 1 survive the exec.
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    execl("/usr/bin/python3", "python3", script.c_str(), "--dir", fb->cert_dir_.c_str(), "--port",
          port.c_str(), static_cast<char*>(nullptr));
    // Reached when exec fails. _exit skips the exit handlers and buffered output copied from the
    // parent; the closing pipe then makes read_line return early instead of waiting the full 20
    // seconds.
    _exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  fb->pid_ = pid;
  fb->stdin_fd_ = in_pipe[1];
  fb->stdout_fd_ = out_pipe[0];

  auto line = read_line(fb->stdout_fd_, std::chrono::seconds(20));
  if (!line) {
    ADD_FAILURE() << "fake back end did not start (" << script << ")";
    return nullptr;
  }
  // With exceptions off, bad JSON yields a discarded value, which is not an object and so takes
  // the failure branch too.
  auto info = nlohmann::json::parse(*line, nullptr, false);
  if (!info.is_object()) {
    ADD_FAILURE() << "fake back end: unreadable start line: " << *line;
    return nullptr;
  }
  fb->port_ = info["port"].get<std::uint16_t>();
  fb->control_port_ = info["control_port"].get<std::uint16_t>();
  fb->ca_file_ = info["ca_file"].get<std::string>();
  fb->other_ca_file_ = info["other_ca_file"].get<std::string>();

  // A proxy configured for the machine must not see loopback test traffic.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    std::string list = get_env(name).value_or("");
    if (list.find("127.0.0.1") == std::string::npos) {
      list = list.empty() ? "127.0.0.1,localhost" : list + ",127.0.0.1,localhost";
      setenv(name, list.c_str(), 1);
    }
  }

  if (options.set_environment) {
    // The old values are saved before they are overwritten. With two live instances the second
    // saves the first one's values, so they must be destroyed in reverse order to get the original
    // ones back.
    fb->set_environment_ = true;
    fb->saved_backend_url_ = get_env("VORMILEX_BACKEND_URL");
    fb->saved_ca_bundle_ = get_env("VORMILEX_CA_BUNDLE");
    fb->saved_ip_echo_url_ = get_env("VORMILEX_IP_ECHO_URL");
    setenv("VORMILEX_IP_ECHO_URL", fb->ip_echo_url().c_str(), 1);
    setenv("VORMILEX_BACKEND_URL", fb->base_url().c_str(), 1);
    setenv("VORMILEX_CA_BUNDLE", fb->ca_file_.c_str(), 1);
  }
  return fb;
}

FakeBackend::~FakeBackend() {
  // The child goes first, so it is no longer using the folder removed below.
  stop();
  if (set_environment_) {
    restore_env("VORMILEX_BACKEND_URL", saved_backend_url_);
    restore_env("VORMILEX_CA_BUNDLE", saved_ca_bundle_);
    restore_env("VORMILEX_IP_ECHO_URL", saved_ip_echo_url_);
  }
  if (own_cert_dir_) {
    std::error_code ec;
    std::filesystem::remove_all(cert_dir_, ec);
  }
}

void FakeBackend::stop() {
  // Makes a second call harmless, as when a test calls stop() before the destructor does. It also
  // keeps -1 away from kill, where it would address every process the user may signal.
  if (pid_ <= 0) return;
  ::close(stdin_fd_);  // the script ends when its stdin closes
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Allows about 2 seconds (100 tries of 20 ms) for an orderly end before SIGKILL. Both ways reap
  // the child, and pid_ is cleared so a reused process id is never signalled.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ::close(stdout_fd_);
  stdin_fd_ = stdout_fd_ = -1;
}

std::string FakeBackend::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

nlohmann::json FakeBackend::control(const std::string& method, const std::string& path,
                                    const nlohmann::json& body) {
  // A null body sends no payload and a Content-Length of 0, whereas an empty object sends "{}".
  const std::string payload = body.is_null() ? std::string() : body.dump();
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(control_port_);
  if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (s >= 0) ::close(s);
    ADD_FAILURE() << "fake back end control: cannot connect";
    return nullptr;
  }
  std::string request =
      method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
      "Content-Type: application/json\r\nContent-Length: " + std::to_string(payload.size()) +
      "\r\n\r\n" + payload;
  // send may take part of the data, so the loop continues from the first unsent byte. MSG_NOSIGNAL
  // turns a closed peer into an error instead of a SIGPIPE that would kill the test program. After
  // an error the code still reads, and a missing answer is reported below.
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buf[8192];
  // Reads until the server closes the connection, which marks the end of an HTTP/1.0 reply, so no
  // length header has to be parsed.
  for (ssize_t n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;)
    answer.append(buf, static_cast<std::size_t>(n));
  ::close(s);
  auto split = answer.find("\r\n\r\n");
  if (split == std::string::npos) {
    ADD_FAILURE() << "fake back end control: no answer to " << method << " " << path;
    return nullptr;
  }
  auto value = nlohmann::json::parse(answer.substr(split + 4), nullptr, false);
  if (value.is_discarded()) {
    ADD_FAILURE() << "fake back end control: unreadable answer: " << answer;
    return nullptr;
  }
  // The first 12 characters hold the version and status code. Another status records a test
  // failure, but the parsed body is still returned.
  if (answer.compare(0, 12, "HTTP/1.0 200") != 0) {
    ADD_FAILURE() << "fake back end control: " << method << " " << path << ": " << answer;
  }
  return value;
}

void FakeBackend::script(const std::string& endpoint, const nlohmann::json& replies) {
  control("POST", "/script",
          {{"endpoint", endpoint},
           {"replies", replies.is_array() ? replies : nlohmann::json::array({replies})}});
}

nlohmann::json FakeBackend::requests() { return control("GET", "/requests"); }
void FakeBackend::reset() { control("POST", "/reset", nlohmann::json::object()); }
void FakeBackend::reset_all() { control("POST", "/reset_all", nlohmann::json::object()); }

void FakeBackend::set_session_key(const std::string& platformid, const std::string& key_text) {
  control("POST", "/session", {{"platformid", platformid}, {"key", key_text}});
}

nlohmann::json FakeBackend::sessions() { return control("GET", "/sessions"); }

nlohmann::json FakeBackend::add_account(const nlohmann::json& account) {
  return control("POST", "/account", account);
}

}  // namespace vx::testing
