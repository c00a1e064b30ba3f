#pragma once
// One extension connection: a WebSocket stream on its own strand, with one
// phase that only moves forward. Every operation on the stream runs on that
// strand (Beast allows one read and one write in flight); frames that other
// tasks send wait in a queue whose front is the one write in flight, each
// bounded by the send time-out. Ending closes the socket and fails what is
// still queued.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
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

  enum class Phase {
    Handshake,  // the opening handshake; nothing can be sent yet
    Open,       // reads and writes
    Closing,    // our close frame is out; the peer has a send time-out to answer it
    Ended,      // the socket is closed; every send fails
  };

  struct Incoming {
    enum class Kind { Text, Binary, Ended };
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
  // after writing the standard-error text; the session has then ended.
  Task<bool> accept();

  // On the strand: the next message; Ended once the connection is over (a
  // read failure of an open connection writes its standard-error text).
  Task<Incoming> read();

  // Any thread: queues a text frame, or a close frame without code or
  // reason; completes with true once it was written within the send
  // time-out, on the completion's own executor.
  template <class Token>
  auto async_send(std::string text, Token&& token) {
    return boost::asio::async_initiate<Token, void(bool)>(
        [self = shared_from_this()](auto handler, std::string frame) {
          self->post_enqueue(Outgoing{false, std::move(frame), std::move(handler)});
        },
        token, std::move(text));
  }
  template <class Token>
  auto async_send_close(Token&& token) {
    return boost::asio::async_initiate<Token, void(bool)>(
        [self = shared_from_this()](auto handler) {
          self->post_enqueue(Outgoing{true, {}, std::move(handler)});
        },
        token);
  }
  Task<bool> send(std::string text) {
    return async_send(std::move(text), boost::asio::use_awaitable);
  }
  Task<bool> send_close() { return async_send_close(boost::asio::use_awaitable); }

  // Any thread: ends the session (the server let it go). Idempotent.
  void shutdown();

 private:
  struct Outgoing {
    bool close = false;
    std::string text;
    boost::asio::any_completion_handler<void(bool)> done;
  };
  struct Handshake {
    enum class Outcome { Accepted, Refused, Failed };
    Outcome outcome = Outcome::Failed;
    boost::beast::error_code error;
  };
  using Stream = boost::beast::websocket::stream<Socket>;

  Task<Handshake> handshake();
  Task<void> handshake_deadline();
  void post_enqueue(Outgoing item);
  void enqueue(Outgoing item);
  // Writes the queue's front until the queue is empty; started by the
  // frame that finds the queue empty.
  Task<void> write_queue(std::shared_ptr<ExtensionSession> self);
  // The front frame within the send time-out.
  Task<boost::beast::error_code> write_front();
  Task<boost::beast::error_code> write_frame(const Outgoing& item);
  Task<void> send_deadline();
  void complete(Outgoing& item, bool ok);
  // To Ended: closes the socket and fails every queued frame but the one in
  // flight, which fails through its own write.
  void end();
  void close_socket();

  Stream ws_;
  ServerOptions options_;
  boost::asio::steady_timer close_deadline_;
  std::deque<Outgoing> queue_;
  Phase phase_ = Phase::Handshake;
};

}  // namespace vx::extension_link
