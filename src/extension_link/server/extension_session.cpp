#include "extension_link/server/extension_session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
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

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// The request line and headers of a handshake are small; anything larger is
// no extension.
constexpr std::uint32_t kHandshakeHeaderLimit = 16 * 1024;

}  // namespace

ExtensionSession::ExtensionSession(Socket socket, const ServerOptions& options)
    : ws_(std::move(socket)),
      options_(options),
      handshake_timer_(ws_.get_executor()),
      send_timer_(ws_.get_executor()),
      close_timer_(ws_.get_executor()) {}

ExtensionSession::~ExtensionSession() {
  for (auto& item : queue_)
    if (item.done) item.done(false);
}

asio::any_io_executor ExtensionSession::executor() { return ws_.get_executor(); }

Task<bool> ExtensionSession::accept() {
  auto self = shared_from_this();
  handshake_timer_.expires_after(options_.handshake_timeout);
  handshake_timer_.async_wait([self](beast::error_code ec) {
    if (ec || self->handshake_done_) return;
    self->handshake_timed_out_ = true;
    self->close_socket();
  });

  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kHandshakeHeaderLimit);
  auto [read_ec, read_n] = co_await http::async_read(ws_.next_layer(), buffer, parser, kAwait);
  (void)read_n;
  if (read_ec) {
    fail(handshake_timed_out_ ? beast::error::timeout : read_ec, "handshake");
    co_return false;
  }
  auto request = parser.release();

  std::optional<std::string_view> origin;
  if (auto it = request.find(http::field::origin); it != request.end()) origin = it->value();
  if (!origin_allowed(origin, options_.pinned_origins)) {
    co_return co_await refuse_handshake(request.version(), request.keep_alive());
  }

  // No subprotocol and no compression are offered: Beast's defaults.
  auto [accept_ec] = co_await ws_.async_accept(request, kAwait);
  handshake_done_ = true;
  handshake_timer_.cancel();
  if (accept_ec || handshake_timed_out_) {
    fail(handshake_timed_out_ ? beast::error::timeout : accept_ec, "handshake");
    co_return false;
  }
  ws_.read_message_max(options_.max_message_bytes);
  co_return true;
}

Task<bool> ExtensionSession::refuse_handshake(unsigned version, bool keep_alive) {
  (void)keep_alive;
  http::response<http::string_body> response{http::status::forbidden, version};
  response.set(http::field::content_type, "text/plain");
  response.keep_alive(false);
  response.body() = "Forbidden";
  response.prepare_payload();
  auto [ec, n] = co_await http::async_write(ws_.next_layer(), response, kAwait);
  (void)ec;
  (void)n;
  handshake_done_ = true;
  handshake_timer_.cancel();
  dropped_ = true;
  close_socket();
  failed_ = true;
  stderr_log(std::string(kHandshakeErrorText) + ": origin not allowed (HTTP 403 Forbidden)");
  co_return false;
}

Task<ExtensionSession::Incoming> ExtensionSession::read() {
  beast::flat_buffer buffer;
  auto [ec, n] = co_await ws_.async_read(buffer, kAwait);
  (void)n;
  if (ec) {
    if (ec == websocket::error::closed || dropped_) {
      close_socket();
      co_return Incoming{Incoming::Kind::Ended, {}};
    }
    fail(ec, "read");
    co_return Incoming{Incoming::Kind::Failed, {}};
  }
  if (ws_.got_binary()) co_return Incoming{Incoming::Kind::Binary, {}};
  co_return Incoming{Incoming::Kind::Text, beast::buffers_to_string(buffer.data())};
}

void ExtensionSession::async_send(std::string text, Done done) {
  enqueue(Outgoing{false, std::move(text), std::move(done)});
}

void ExtensionSession::async_send_close(Done done) { enqueue(Outgoing{true, {}, std::move(done)}); }

Task<bool> ExtensionSession::await_done(std::shared_ptr<ExtensionSession> self, bool close,
                                        std::string text) {
  auto initiation = [self, close, text = std::move(text)](auto handler) mutable {
    using Handler = std::decay_t<decltype(handler)>;
    auto held = std::make_shared<Handler>(std::move(handler));
    Done done = [held](bool ok) {
      auto ex = asio::get_associated_executor(*held);
      asio::post(ex, [held, ok]() mutable { std::move (*held)(ok); });
    };
    if (close) {
      self->async_send_close(std::move(done));
    } else {
      self->async_send(std::move(text), std::move(done));
    }
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(bool)>(
      std::move(initiation), asio::use_awaitable);
}

Task<bool> ExtensionSession::send(std::string text) {
  return await_done(shared_from_this(), false, std::move(text));
}

Task<bool> ExtensionSession::send_close() { return await_done(shared_from_this(), true, {}); }

void ExtensionSession::shutdown() {
  asio::post(ws_.get_executor(), [self = shared_from_this()] {
    self->dropped_ = true;
    self->fail(asio::error::operation_aborted, "shutdown");
  });
}

void ExtensionSession::enqueue(Outgoing item) {
  asio::post(ws_.get_executor(), [self = shared_from_this(), item = std::move(item)]() mutable {
    if (self->failed_ || self->close_sent_ || !self->handshake_done_) {
      if (item.done) item.done(false);
      return;
    }
    self->queue_.push_back(std::move(item));
    if (!self->writing_) self->write_next();
  });
}

void ExtensionSession::write_next() {
  if (queue_.empty() || failed_) return;
  writing_ = true;
  const unsigned generation = ++write_generation_;
  auto self = shared_from_this();
  send_timer_.expires_after(options_.send_timeout);
  send_timer_.async_wait([self, generation](beast::error_code ec) {
    if (ec || !self->writing_ || self->write_generation_ != generation) return;
    self->fail(beast::error::timeout, "write");
  });
  auto& item = queue_.front();
  if (item.close) {
    ws_.async_close(websocket::close_reason{},
                    [self](beast::error_code ec) { self->on_written(ec); });
  } else {
    ws_.text(true);
    ws_.async_write(asio::buffer(item.text),
                    [self](beast::error_code ec, std::size_t) { self->on_written(ec); });
  }
}

void ExtensionSession::on_written(beast::error_code ec) {
  writing_ = false;
  ++write_generation_;
  send_timer_.cancel();
  Outgoing item = std::move(queue_.front());
  queue_.pop_front();
  if (ec || failed_) {
    fail(ec ? ec : beast::error_code(asio::error::operation_aborted), "write");
    if (item.done) item.done(false);
    return;
  }
  if (item.close) {
    // The peer answers a close frame at once; one that does not is let go.
    close_sent_ = true;
    close_timer_.expires_after(options_.send_timeout);
    close_timer_.async_wait([self = shared_from_this()](beast::error_code timer_ec) {
      if (timer_ec) return;
      self->dropped_ = true;
      self->fail(beast::error::timeout, "close");
    });
  }
  if (item.done) item.done(true);
  if (!queue_.empty()) {
    if (close_sent_) {
      auto rest = std::move(queue_);
      queue_.clear();
      for (auto& r : rest)
        if (r.done) r.done(false);
    } else {
      write_next();
    }
  }
}

void ExtensionSession::fail(beast::error_code ec, std::string_view what) {
  const bool first = !failed_;
  failed_ = true;
  close_socket();
  close_timer_.cancel();
  handshake_timer_.cancel();
  if (first && !dropped_) {
    if (what == "handshake") stderr_log(std::string(kHandshakeErrorText) + ": " + ec.message());
    if (what == "read") stderr_log(std::string(kReceiveErrorText) + ": " + ec.message());
  }
  std::deque<Outgoing> rest;
  if (writing_ && !queue_.empty()) {
    rest.assign(std::make_move_iterator(queue_.begin() + 1), std::make_move_iterator(queue_.end()));
    queue_.erase(queue_.begin() + 1, queue_.end());
  } else {
    rest = std::move(queue_);
    queue_.clear();
  }
  for (auto& item : rest)
    if (item.done) item.done(false);
}

void ExtensionSession::close_socket() {
  auto& socket = beast::get_lowest_layer(ws_);
  if (!socket.is_open()) return;
  beast::error_code ignored;
  socket.shutdown(Socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace vx::extension_link
