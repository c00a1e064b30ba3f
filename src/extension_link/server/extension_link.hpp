#pragma once
// The local WebSocket server of the browser extension: the port choice (once;
// concurrent callers wait for it), the accept loop, one task per connection,
// the registry of clients and the sends other components use. The program
// makes one and hands it to whoever needs it; tests make their own with
// their own ports and time-outs.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/runtime/runtime.hpp"
#include "extension_link/server/client_registry.hpp"
#include "extension_link/server/link_env.hpp"
#include "extension_link/server/server_options.hpp"

namespace vx::extension_link {

class ExtensionLink : public std::enable_shared_from_this<ExtensionLink> {
 public:
  ExtensionLink(Runtime::Executor executor, ServerOptions options, LinkEnv env);
  ~ExtensionLink();

  // The port choice on the first call: true when a port of the range is
  // bound. The answer never changes afterwards.
  Task<bool> init();
  // True once the port choice bound a port (false before it ran).
  bool has_server() const;
  // "127.0.0.1:<port>" and the port once a port is bound; empty and 0 before.
  std::string address() const;
  std::uint16_t port() const;
  // The accept loop; ends quietly without a server, and for good on an
  // accept failure that is not transient.
  Task<void> run();

  // Sends one text frame to one client; a client whose send fails is removed.
  // An unknown id writes "Client <id> not found" to the console only. True
  // when the frame went out.
  Task<bool> send_msg_client(std::string client_id, std::string text);
  // Sends to every registered client the text built from its own id; the
  // clients whose send fails are removed afterwards.
  Task<void> send_msg_all(std::function<std::string(const std::string&)> build_text);
  // Drops a client: close frame, entry removed, Warning record either way.
  Task<void> handle_client_disconnect(std::string client_id, std::string reason);

  const ClientRegistry& clients() const { return clients_; }
  // Tests and orderly ends: closes the listener and every connection.
  void stop();
  // Connections whose task has not ended yet (handshakes included).
  std::size_t live_connections() const { return live_.load(); }
  const ServerOptions& options() const { return options_; }

 private:
  enum class PortChoice { NotYet, Bound, NoneFree };

  void choose_port();
  // One accepted connection: handshake, id, registry, first frame, reads.
  Task<void> handle_connection(boost::asio::ip::tcp::socket socket);
  // The sends of send_msg_all, all at once; the failed clients removed after.
  Task<void> broadcast(std::vector<ClientRegistry::Entry> entries,
                       std::function<std::string(const std::string&)> build_text);
  // One text frame of a client, handled before its next frame is read.
  Task<void> process_message(std::string client_id, std::string text);
  void track(const std::shared_ptr<ExtensionSession>& session);

  Runtime::Executor executor_;
  ServerOptions options_;
  LinkEnv env_;
  ClientRegistry clients_;
  mutable std::mutex init_mutex_;
  PortChoice choice_ = PortChoice::NotYet;
  std::uint16_t port_ = 0;
  // Bound at the port choice and kept until the accept loop takes it, so no
  // other program can take the port in between.
  std::shared_ptr<boost::asio::ip::tcp::acceptor> listener_;
  std::atomic<std::size_t> live_{0};
  std::atomic<bool> stopped_{false};
  mutable std::mutex sessions_mutex_;
  std::vector<std::weak_ptr<ExtensionSession>> sessions_;
  std::weak_ptr<boost::asio::ip::tcp::acceptor> accepting_;
};

}  // namespace vx::extension_link
