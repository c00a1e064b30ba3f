#pragma once
// Test fixture of the extension link: a runtime, one link on its own ports
// with its accept loop running, its environment made of recorders, and
// the fake extension (tests/fakes/extension) on demand. Everything is
// stopped when it ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/extension_link_log.hpp"
#include "support/python_fake.hpp"
#include "base/runtime/runtime.hpp"
#include "extension_link/server/extension_link.hpp"

namespace vx::testing {

struct HandOff {
  std::string weburl, tabid, clientid;
};

struct PageEvent {
  std::string event, payload;
};

// The environment's recorders; shared so that late tasks never see a dead fixture.
struct LinkRecorders {
  std::mutex mutex;
  std::vector<HandOff> hand_offs;
  std::vector<PageEvent> events;
  std::string token = "unknown";

  std::vector<HandOff> hand_off_list() {
    std::lock_guard lock(mutex);
    return hand_offs;
  }
  std::vector<PageEvent> event_list() {
    std::lock_guard lock(mutex);
    return events;
  }
  void set_token(std::string t) {
    std::lock_guard lock(mutex);
    token = std::move(t);
  }
};

// A port range of `size` ports of its own. Test programs run side by side,
// and a scanning client must meet only its own server, so each range is
// claimed by a socket bound to the last port of its 64-port slot for the life
// of the process. Slots lie below the kernel's ephemeral range (32768 up),
// where the client sockets of other tests would collide.
inline std::pair<std::uint16_t, std::uint16_t> private_port_range(std::uint16_t size = 12) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::mt19937 g(
      static_cast<unsigned>(getpid()) * 7919u +
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  constexpr unsigned kFirst = 12000;
  constexpr unsigned kSlots = (32000 - kFirst) / 64;
  const unsigned start = g() % kSlots;
  for (unsigned i = 0; i < kSlots; ++i) {
    const unsigned first = kFirst + ((start + i) % kSlots) * 64;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(first + 63));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0) {
      // Kept open until the process ends: the slot stays this process's.
      return {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(first + size - 1)};
    }
    ::close(fd);
  }
  ADD_FAILURE() << "no free port slot";
  return {0, 0};
}

inline std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

class LinkWorld {
 public:
  explicit LinkWorld(extension_link::ServerOptions options = own_range_options(),
                     bool start_run = true)
      : runtime_(std::make_shared<Runtime>(3, 2)), recorders_(std::make_shared<LinkRecorders>()) {
    extension_link::LinkEnv env;
    auto rec = recorders_;
    env.handle_url_detect = [rec](std::string weburl, std::string tabid,
                                  std::string clientid) -> Task<void> {
      {
        std::lock_guard lock(rec->mutex);
        rec->hand_offs.push_back({std::move(weburl), std::move(tabid), std::move(clientid)});
      }
      co_return;
    };
    env.send_to_frontend = [rec](const std::string& event, const std::string& payload) {
      std::lock_guard lock(rec->mutex);
      rec->events.push_back({event, payload});
    };
    env.user_token = [rec] {
      std::lock_guard lock(rec->mutex);
      return rec->token;
    };
    link_ = std::make_shared<extension_link::ExtensionLink>(runtime_->executor(), options,
                                                            std::move(env));
    if (start_run) {
      served_ = runtime_->block_on(link_->init());
      runtime_->spawn(run_and_note(link_, run_ended_), "WebSocketServer run");
    }
  }

  ~LinkWorld() {
    fake_.reset();
    link_->stop();
    eventually([&] { return link_->live_connections() == 0; }, std::chrono::seconds(10));
    runtime_->shutdown();
  }

  static extension_link::ServerOptions own_range_options() {
    extension_link::ServerOptions o;
    auto [first, last] = private_port_range();
    o.first_port = first;
    o.last_port = last;
    o.handshake_timeout = std::chrono::milliseconds(2000);
    o.send_timeout = std::chrono::milliseconds(1000);
    return o;
  }

  Runtime& runtime() { return *runtime_; }
  extension_link::ExtensionLink& link() { return *link_; }
  std::shared_ptr<extension_link::ExtensionLink> link_handle() const { return link_; }
  // The link once its port is bound; null when none of its range was free.
  extension_link::ExtensionLink* server() const { return served_ ? link_.get() : nullptr; }
  std::size_t registered() const { return served_ ? link_->clients().size() : 0; }
  LinkRecorders& recorders() { return *recorders_; }
  vx::testing::ExtensionLinkLog& log() { return log_; }
  bool run_ended() const { return run_ended_->load(); }
  std::uint16_t port() const { return served_ ? link_->port() : 0; }
  std::string port_text() const { return std::to_string(port()); }

  // The fake extension, started on first use.
  PythonFake& fake() {
    if (!fake_) {
      fake_ = PythonFake::start(fake_script("extension/fake_extension.py"));
      if (!fake_ || !fake_->wait_event("ready")) ADD_FAILURE() << "fake extension did not start";
    }
    return *fake_;
  }

  // Connects a fake client named `name` by scanning the server's range;
  // answers its "connected" line or null.
  nlohmann::json connect(const std::string& name, bool reg = true,
                         std::optional<std::string> origin = "chrome-extension://fakeextid") {
    nlohmann::json cmd = {{"op", "connect"},
                          {"name", name},
                          {"first", link_->options().first_port},
                          {"last", link_->options().last_port},
                          {"register", reg}};
    cmd["origin"] = origin ? nlohmann::json(*origin) : nlohmann::json(nullptr);
    fake().send(cmd);
    auto line = fake().wait_for([&](const nlohmann::json& l) {
      auto e = l.value("event", "");
      return l.value("name", "") == name &&
             (e == "connected" || e == "refused" || e == "not_found" || e == "failed");
    });
    if (!line) return nullptr;
    if (reg && line->value("event", "") == "connected") {
      // The answer to the registration: the same id again.
      fake().wait_for([&](const nlohmann::json& l) {
        return l.value("event", "") == "frame" && l.value("name", "") == name;
      });
    }
    return *line;
  }

  void op(const std::string& name, const std::string& what, nlohmann::json extra = {}) {
    nlohmann::json cmd = {{"op", what}, {"name", name}};
    if (extra.is_object())
      for (auto& [k, v] : extra.items()) cmd[k] = v;
    fake().send(cmd);
    fake().wait_for([&](const nlohmann::json& l) {
      return (l.value("event", "") == "done" || l.value("event", "") == "failed") &&
             l.value("op", "") == what && l.value("name", "") == name;
    });
  }

  void send_text(const std::string& name, const std::string& text) {
    op(name, "send", {{"text", text}});
  }

 private:
  static Task<void> run_and_note(std::shared_ptr<extension_link::ExtensionLink> link,
                                 std::shared_ptr<std::atomic<bool>> ended) {
    co_await link->run();
    ended->store(true);
  }

  std::shared_ptr<Runtime> runtime_;
  std::shared_ptr<LinkRecorders> recorders_;
  vx::testing::ExtensionLinkLog log_;
  std::shared_ptr<extension_link::ExtensionLink> link_;
  bool served_ = false;
  std::shared_ptr<std::atomic<bool>> run_ended_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<PythonFake> fake_;
};

}  // namespace vx::testing
