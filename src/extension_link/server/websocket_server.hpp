#pragma once
// The local WebSocket server of the browser extension.
//
// ExtensionLink is one server cell: the port choice (once; concurrent callers
// wait for it), the accept loop, one task per connection, the registry and
// the operations other components call. The program has one of them,
// WEBSOCKET_SERVER, reached through the static WebSocketServer functions;
// tests build their own with their own ports and time-outs.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/runtime.hpp"
#include "extension_link/server/client_registry.hpp"
#include "extension_link/server/server_options.hpp"

namespace vx::extension_link {

class ExtensionLink;

// The server that the port choice made: its address and its registry. The
// listener bound at the port choice is kept here until the accept loop takes
// it, so no other program can take the port in between.
struct WebSocketServer {
  std::string address;  // "127.0.0.1:<port>"
  std::uint16_t port = 0;
  std::shared_ptr<ClientRegistry> clients = std::make_shared<ClientRegistry>();

  // Sends one text frame to one client; a client whose send fails is removed.
  // An unknown id writes "Client <id> not found" to the console only. True
  // when the frame went out.
  Task<bool> send_msg_client(std::string client_id, std::string text) const;
  // Sends to every registered client the text built from its own id; the
  // clients whose send fails are removed afterwards.
  Task<void> send_msg_all(std::function<std::string(const std::string&)> build_text) const;

  // The process-wide server: see ExtensionLink for each operation.
  static Task<std::shared_ptr<const WebSocketServer>> init();
  static Task<void> run();
  static Task<void> handle_client_disconnect(std::string client_id, std::string reason);
  static Task<void> process_message(std::string client_id, std::string text,
                                    std::shared_ptr<ClientRegistry> clients);

  mutable std::mutex listener_mutex;
  mutable std::unique_ptr<boost::asio::ip::tcp::acceptor> listener;  // until run takes it
};

// Absent (null) when no port of the range could be bound; never replaced.
using ServerHandle = std::shared_ptr<const WebSocketServer>;

class ExtensionLink : public std::enable_shared_from_this<ExtensionLink> {
 public:
  ExtensionLink(Runtime::Executor executor, ServerOptions options);
  ~ExtensionLink();

  // The port choice on the first call; every call returns the same handle.
  Task<ServerHandle> init();
  // The accept loop; ends quietly without a server, and for good on an
  // accept failure that is not transient.
  Task<void> run();
  // One accepted connection: handshake, id, registry, first frame, reads.
  Task<void> handle_connection(boost::asio::ip::tcp::socket socket,
                               std::shared_ptr<ClientRegistry> clients);
  // Drops a client: close frame, entry removed, Warning record either way.
  Task<void> handle_client_disconnect(std::string client_id, std::string reason);
  // One text frame of a client, handled before its next frame is read.
  Task<void> process_message(std::string client_id, std::string text,
                             std::shared_ptr<ClientRegistry> clients);

  // Tests and orderly ends: closes the listener and every connection.
  void stop();
  // Connections whose task has not ended yet (handshakes included).
  std::size_t live_connections() const { return live_.load(); }
  const ServerOptions& options() const { return options_; }

 private:
  ServerHandle choose_port();
  void track(const std::shared_ptr<ExtensionSession>& session);

  Runtime::Executor executor_;
  ServerOptions options_;
  std::mutex init_mutex_;
  bool initialized_ = false;
  std::shared_ptr<WebSocketServer> server_;
  std::atomic<std::size_t> live_{0};
  std::atomic<bool> stopped_{false};
  mutable std::mutex sessions_mutex_;
  std::vector<std::weak_ptr<ExtensionSession>> sessions_;
  std::weak_ptr<boost::asio::ip::tcp::acceptor> accepting_;
};

// WEBSOCKET_SERVER: the program's cell, on the runtime of RUNTIME_HANDLE with
// the program's ports, time-outs and pinned origins; made on first use, null
// while no runtime is stored.
std::shared_ptr<ExtensionLink> websocket_server_cell();

}  // namespace vx::extension_link
