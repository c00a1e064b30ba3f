/*
 * Carries one WebSocket connection from the origin check and handshake through reads and queued
 * writes to the closed socket. accept has to succeed first, since it moves phase_ to Open; sends
 * are then posted to the strand, where enqueue appends them to queue_ and starts write_queue if
 * none is running. The time-outs work by calling end, which closes the socket and so makes the
 * pending operation return. No lock guards phase_ and queue_; the strand takes its place.
 */
#include "extension_link/server/extension_session.hpp"

#include <boost/asio/append.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <optional>

#include "extension_link/server/link_log_file.hpp"
#include "extension_link/server/origin_check.hpp"

namespace vx::extension_link {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// The request line and headers of a handshake are small; anything larger is
// no extension.
constexpr std::uint32_t kHandshakeHeaderLimit = 16 * 1024;

}  // namespace

// close_deadline_ asks ws_ for its executor, so ws_ must stay declared before it.
ExtensionSession::ExtensionSession(Socket socket, const ServerOptions& options)
    : ws_(std::move(socket)), options_(options), close_deadline_(ws_.get_executor()) {}

// A sender may still be waiting on a queued frame; complete moves its handler into the post, which
// therefore needs nothing of the session afterwards.
ExtensionSession::~ExtensionSession() {
  for (auto& item : queue_) complete(item, false);
}

Task<bool> ExtensionSession::accept() {
  // Whichever ends first: the handshake, or its deadline, which ends the
  // session and so the handshake's own wait.
  auto first = co_await (handshake() || handshake_deadline());
  if (first.index() == 1) co_return false;
  const Handshake done = std::get<0>(first);
  switch (done.outcome) {
    case Handshake::Outcome::Accepted:
      // Setting Open here would bring back a session that shutdown has ended.
      if (phase_ != Phase::Handshake) co_return false;  // let go meanwhile
      ws_.read_message_max(options_.max_message_bytes);
      phase_ = Phase::Open;
      co_return true;
    case Handshake::Outcome::Refused:
      end();
      stderr_log(std::string(kHandshakeErrorText) + ": origin not allowed (HTTP 403 Forbidden)");
      co_return false;
    case Handshake::Outcome::Failed:
      // Tested before end, which sets Ended: a session that was let go during the handshake fails
      // without a message.
      if (phase_ == Phase::Handshake)
        stderr_log(std::string(kHandshakeErrorText) + ": " + done.error.message());
      end();
      co_return false;
  }
  co_return false;
}

// Reads the HTTP request itself, so that the origin is checked before Beast gets to answer the
// upgrade.
Task<ExtensionSession::Handshake> ExtensionSession::handshake() {
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kHandshakeHeaderLimit);
  auto [read_ec, read_n] = co_await http::async_read(ws_.next_layer(), buffer, parser, kAwait);
  (void)read_n;
  if (read_ec) co_return Handshake{Handshake::Outcome::Failed, read_ec};
  auto request = parser.release();

  std::optional<std::string_view> origin;
  if (auto it = request.find(http::field::origin); it != request.end()) origin = it->value();
  if (!origin_allowed(origin, options_.pinned_origins)) {
    http::response<http::string_body> response{http::status::forbidden, request.version()};
    response.set(http::field::content_type, "text/plain");
    response.keep_alive(false);
    response.body() = "Forbidden";
    // Has to follow the body, from which it sets Content-Length, 9 for this text.
    response.prepare_payload();
    auto [write_ec, write_n] = co_await http::async_write(ws_.next_layer(), response, kAwait);
    (void)write_ec;
    (void)write_n;
    co_return Handshake{Handshake::Outcome::Refused, {}};
  }

  // No subprotocol and no compression are offered: Beast's defaults.
  auto [accept_ec] = co_await ws_.async_accept(request, kAwait);
  if (accept_ec) co_return Handshake{Handshake::Outcome::Failed, accept_ec};
  co_return Handshake{Handshake::Outcome::Accepted, {}};
}

Task<void> ExtensionSession::handshake_deadline() {
  asio::steady_timer timer(ws_.get_executor());
  timer.expires_after(options_.handshake_timeout);
  auto [ec] = co_await timer.async_wait(kAwait);
  if (ec) co_return;  // cancelled: the handshake ended first
  if (phase_ == Phase::Handshake)
    stderr_log(std::string(kHandshakeErrorText) + ": " +
               beast::error_code(beast::error::timeout).message());
  end();
}

Task<ExtensionSession::Incoming> ExtensionSession::read() {
  beast::flat_buffer buffer;
  auto [ec, n] = co_await ws_.async_read(buffer, kAwait);
  (void)n;
  if (ec) {
    // The closing handshake, or a session that had ended already, is no
    // read failure.
    if (phase_ != Phase::Ended && ec != websocket::error::closed)
      stderr_log(std::string(kReceiveErrorText) + ": " + ec.message());
    end();
    co_return Incoming{Incoming::Kind::Ended, {}};
  }
  if (ws_.got_binary()) co_return Incoming{Incoming::Kind::Binary, {}};
  co_return Incoming{Incoming::Kind::Text, beast::buffers_to_string(buffer.data())};
}

// Only posts, so the session may still be open when this returns; the captured pointer keeps it
// alive until end has run.
void ExtensionSession::shutdown() {
  asio::post(ws_.get_executor(), [self = shared_from_this()] { self->end(); });
}

void ExtensionSession::post_enqueue(Outgoing item) {
  asio::post(ws_.get_executor(), [self = shared_from_this(), item = std::move(item)]() mutable {
    self->enqueue(std::move(item));
  });
}

void ExtensionSession::enqueue(Outgoing item) {
  if (phase_ != Phase::Open) {
    complete(item, false);
    return;
  }
  queue_.push_back(std::move(item));
  // A size of 1 means the queue was empty and no writer runs. A second frame makes it 2 and is
  // left to the write_queue already running.
  if (queue_.size() == 1)
    asio::co_spawn(ws_.get_executor(), write_queue(shared_from_this()), asio::detached);
}

Task<void> ExtensionSession::write_queue(std::shared_ptr<ExtensionSession> self) {
  while (!queue_.empty()) {
    // The frame stays at the front while it is written; popping it earlier would let enqueue see
    // an empty queue and start a second writer.
    const beast::error_code ec = co_await write_front();
    Outgoing item = std::move(queue_.front());
    queue_.pop_front();
    if (ec || phase_ == Phase::Ended) {
      end();
      complete(item, false);
      co_return;
    }
    if (item.close) {
      // The peer answers a close frame at once; one that does not is let go.
      phase_ = Phase::Closing;
      close_deadline_.expires_after(options_.send_timeout);
      // The phase test covers a timer that had already expired when end cancelled it, and so
      // reports no error.
      close_deadline_.async_wait([self](beast::error_code timer_ec) {
        if (!timer_ec && self->phase_ == Phase::Closing) self->end();
      });
      complete(item, true);
      // Nothing may follow a close frame, so the frames queued behind it fail. The explicit clear
      // is needed because a moved-from deque has no specified content.
      auto rest = std::move(queue_);
      queue_.clear();
      for (auto& r : rest) complete(r, false);
      co_return;
    }
    complete(item, true);
  }
}

// The time-out counts from the moment a frame becomes the front, not from when it was queued: with
// a limit of, say, 5 seconds, a third frame may wait nearly 10 before its own 5 begin.
Task<beast::error_code> ExtensionSession::write_front() {
  // A deque keeps its front in place while other frames queue behind it.
  auto first = co_await (write_frame(queue_.front()) || send_deadline());
  if (first.index() == 1) co_return beast::error::timeout;
  co_return std::get<0>(first);
}

Task<beast::error_code> ExtensionSession::write_frame(const Outgoing& item) {
  if (item.close) {
    auto [ec] = co_await ws_.async_close(websocket::close_reason{}, kAwait);
    co_return ec;
  }
  ws_.text(true);
  auto [ec, n] = co_await ws_.async_write(asio::buffer(item.text), kAwait);
  (void)n;
  co_return ec;
}

Task<void> ExtensionSession::send_deadline() {
  asio::steady_timer timer(ws_.get_executor());
  timer.expires_after(options_.send_timeout);
  auto [ec] = co_await timer.async_wait(kAwait);
  if (!ec) end();  // cancelled: the write ended first
}

void ExtensionSession::complete(Outgoing& item, bool ok) {
  if (!item.done) return;
  // Through the strand, then on the completion's own executor: never inside
  // the operation that completes it.
  asio::post(ws_.get_executor(), asio::append(std::move(item.done), ok));
}

void ExtensionSession::end() {
  // Operations cut off by the closing socket resume later and find Ended, which keeps read from
  // reporting them as failures.
  phase_ = Phase::Ended;
  close_socket();
  close_deadline_.cancel();
  // write_frame may still be reading the front's text, so only the frames behind it are taken out:
  // of three, the second and third fail here. Erasing up to the end of a deque leaves references
  // to the front valid.
  if (queue_.size() <= 1) return;
  std::deque<Outgoing> rest(std::make_move_iterator(queue_.begin() + 1),
                            std::make_move_iterator(queue_.end()));
  queue_.erase(queue_.begin() + 1, queue_.end());
  for (auto& item : rest) complete(item, false);
}

void ExtensionSession::close_socket() {
  auto& socket = beast::get_lowest_layer(ws_);
  if (!socket.is_open()) return;
  beast::error_code ignored;
  socket.shutdown(Socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace vx::extension_link
