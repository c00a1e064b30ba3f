#pragma once
// One extension connection: a WebSocket stream on its own strand. Every
// operation on the stream runs on that strand (Beast allows one read and one
// write in flight); frames that other tasks send wait in a queue with one
// write in flight, each bounded by the send time-out. The first failure
// closes the socket and fails what is still queued.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "extension_link/server/server_options.hpp"

namespace vx::extension_link {

inline constexpr std::string_view kHandshakeErrorText =
    "WebSocketServer Error during WebSocket handshake";
inline constexpr std::string_view kReceiveErrorText = "Failed to receive message";

class ExtensionSession : public std::enable_shared_from_this<ExtensionSession> {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  // Called once per send, on the session's strand: true when the frame was
  // written within the send time-out.
  using Done = std::function<void(bool)>;

  struct Incoming {
    enum class Kind { Text, Binary, Ended, Failed };
    Kind kind = Kind::Ended;
    std::string text;
  };

  // The socket's executor must be a strand of its own.
  ExtensionSession(Socket socket, const ServerOptions& options);
  ~ExtensionSession();
  ExtensionSession(const ExtensionSession&) = delete;
  ExtensionSession& operator=(const ExtensionSession&) = delete;

  // On the strand: the origin check (403 when refused) and the opening
  // handshake within the handshake time-out. False when refused or failed,
  // after writing the standard-error text; the socket is then closed.
  Task<bool> accept();

  // On the strand: the next message. Ended after a closing handshake or once
  // the server dropped the connection; Failed (its standard-error text
  // written) for any other end.
  Task<Incoming> read();

  // Any thread: queue a text frame, or a close frame without code or reason.
  void async_send(std::string text, Done done);
  void async_send_close(Done done);
  // The same, awaited from any executor.
  Task<bool> send(std::string text);
  Task<bool> send_close();

  // Any thread: closes the socket and fails what is queued. Idempotent.
  void shutdown();

  boost::asio::any_io_executor executor();

 private:
  struct Outgoing {
    bool close = false;
    std::string text;
    Done done;
  };
  using Stream = boost::beast::websocket::stream<Socket>;

  void enqueue(Outgoing item);
  void write_next();
  void on_written(boost::beast::error_code ec);
  // The one failure path: remembers the first error, closes the socket and
  // fails every queued frame that is not in flight.
  void fail(boost::beast::error_code ec, std::string_view what);
  void close_socket();
  Task<bool> refuse_handshake(unsigned version, bool keep_alive);
  static Task<bool> await_done(std::shared_ptr<ExtensionSession> self, bool close,
                               std::string text);

  Stream ws_;
  ServerOptions options_;
  boost::asio::steady_timer handshake_timer_;
  boost::asio::steady_timer send_timer_;
  boost::asio::steady_timer close_timer_;
  std::deque<Outgoing> queue_;
  bool writing_ = false;
  bool handshake_done_ = false;
  bool handshake_timed_out_ = false;
  bool close_sent_ = false;
  bool failed_ = false;
  bool dropped_ = false;  // the server let it go: the read end is not an error
  unsigned write_generation_ = 0;
};

}  // namespace vx::extension_link
