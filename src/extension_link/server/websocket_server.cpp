/*
 * Binds a loopback port, accepts extension connections on it and carries text frames both ways.
 * init chooses the port once and keeps the bound listener; run takes that listener and starts one
 * handle_connection task per accepted socket. That task does the handshake, registers the session
 * under a new id, sends the id and then passes text frames to process_message until reading ends.
 * Sends and disconnects from elsewhere find their session through the same registry. The static
 * WebSocketServer functions forward to the one process-wide cell, and stop closes the listener and
 * the tracked sessions.
 */
#include "extension_link/server/websocket_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "records/structs/extension_frames.hpp"
#include "extension_link/server/client_id.hpp"
#include "extension_link/server/link_log_file.hpp"

namespace vx::extension_link {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Hands the error code back as a value instead of throwing, so the accept loop can sort failures
// itself.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// The wait before another accept, which keeps a lasting shortage of descriptors from turning the
// loop into a busy spin.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// Failures that pass: a peer that gave up before its accept, or no free
// descriptor or memory for a moment.
bool transient_accept_error(const boost::system::error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::connection_reset || ec == asio::error::try_again ||
         ec == asio::error::would_block || ec == asio::error::interrupted;
}

// Awaits every send and answers the ids whose send failed.
struct SendAll {
  // Guards pending, failed and finish, which the completions of different connections touch.
  std::mutex mutex;
  std::size_t pending = 0;
  std::vector<std::string> failed;
  std::function<void()> finish;
};

}  // namespace

// ---- WebSocketServer ----

Task<bool> WebSocketServer::send_msg_client(std::string client_id, std::string text) const {
  log_record("WebSocketServer send_msg_client called", LogLevel::Info,
             nlohmann::json{{"clientid", client_id}}, kExtensionLinkLogFile);
  auto session = clients->find(client_id);
  if (!session) {
    console_log(LogLevel::Error, "Client " + client_id + " not found", kProgramTarget);
    co_return false;
  }
  const bool sent = co_await session->send(std::move(text));
  // The session is shut down here only when this call removed it; one that another path has
  // already taken out is left to that path.
  if (!sent && clients->remove_if_same(client_id, session.get())) session->shutdown();
  co_return sent;
}

Task<void> WebSocketServer::send_msg_all(
    std::function<std::string(const std::string&)> build_text) const {
  auto entries = clients->snapshot();
  if (entries.empty()) co_return;
  auto state = std::make_shared<SendAll>();
  // Set to the full count before the first send starts, so an early completion cannot bring it to
  // zero while others are still to be queued.
  state->pending = entries.size();
  // Every frame is queued at once, each on its own connection, so one client
  // that does not read holds up no other.
  auto initiation = [state, entries, build_text = std::move(build_text)](auto handler) mutable {
    using Handler = std::decay_t<decltype(handler)>;
    // std::function needs a copyable target and the awaiting handler can only be moved, so the
    // handler is held through a shared pointer.
    auto held = std::make_shared<Handler>(std::move(handler));
    state->finish = [held] {
      auto ex = asio::get_associated_executor(*held);
      // Posted rather than called, so the coroutine does not resume inside the completion of the
      // last send.
      asio::post(ex, [held]() mutable { std::move (*held)(); });
    };
    for (auto& [id, session] : entries) {
      session->async_send(build_text(id), [state, id = id](bool ok) {
        std::function<void()> finish;
        {
          std::lock_guard lock(state->mutex);
          if (!ok) state->failed.push_back(id);
          // With three clients the count goes 3, 2, 1, 0, and only the completion that reaches 0
          // gets finish. Moving it out of state also drops the handler that state kept, and the
          // call waits until the lock is released.
          if (--state->pending == 0) finish = std::move(state->finish);
        }
        if (finish) finish();
      });
    }
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(std::move(initiation),
                                                                       asio::use_awaitable);
  // Read without the lock: the coroutine resumes only after the last completion, so nothing writes
  // to failed any more.
  for (const auto& id : state->failed) {
    for (auto& [entry_id, session] : entries) {
      if (entry_id == id && clients->remove_if_same(id, session.get())) session->shutdown();
    }
  }
}

// Without a runtime there is no cell: the server reads as absent.
Task<ServerHandle> WebSocketServer::init() {
  auto cell = websocket_server_cell();
  if (!cell) co_return nullptr;
  co_return co_await cell->init();
}

Task<void> WebSocketServer::run() {
  auto cell = websocket_server_cell();
  if (!cell) co_return;
  co_await cell->run();
}

Task<void> WebSocketServer::handle_client_disconnect(std::string client_id, std::string reason) {
  auto cell = websocket_server_cell();
  if (!cell) co_return;
  co_await cell->handle_client_disconnect(std::move(client_id), std::move(reason));
}

Task<void> WebSocketServer::process_message(std::string client_id, std::string text,
                                            std::shared_ptr<ClientRegistry> clients) {
  auto cell = websocket_server_cell();
  if (!cell) co_return;
  co_await cell->process_message(std::move(client_id), std::move(text), std::move(clients));
}

// ---- ExtensionLink ----

ExtensionLink::ExtensionLink(Runtime::Executor executor, ServerOptions options)
    : executor_(executor), options_(std::move(options)) {}

ExtensionLink::~ExtensionLink() = default;

ServerHandle ExtensionLink::choose_port() {
  log_record("WebSocketServer init called", LogLevel::Info, kExtensionLinkLogFile);
  // The counter is wider than a port number: with last_port at 65535 a 16-bit counter would wrap
  // to 0 and the loop would not end.
  for (unsigned port = options_.first_port; port <= options_.last_port; ++port) {
    auto acceptor = std::make_unique<tcp::acceptor>(executor_);
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(),
                                 static_cast<std::uint16_t>(port));
    acceptor->open(endpoint.protocol(), ec);
    if (ec) continue;
    // Lets a restart reuse a port whose old connections linger in TIME_WAIT;
    // a port that another socket listens on stays taken (no SO_REUSEPORT).
    acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor->bind(endpoint, ec);
    if (ec) continue;
    // Listening belongs to the choice: a port that binds but cannot listen is passed over, and the
    // next one is tried with a fresh acceptor.
    acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) continue;
    auto server = std::make_shared<WebSocketServer>();
    server->port = static_cast<std::uint16_t>(port);
    server->address = "127.0.0.1:" + std::to_string(port);
    server->listener = std::move(acceptor);
    log_record("WebSocketServer selected port " + std::to_string(port), LogLevel::Info,
               nlohmann::json{{"port", port}}, kExtensionLinkLogFile);
    return server;
  }
  log_record("WebSocketServer init Error finding available port", LogLevel::Error,
             nlohmann::json{
                 {"error",
                  AppError::internal("No available port found in the specified range").display()}},
             kExtensionLinkLogFile);
  return nullptr;
}

Task<ServerHandle> ExtensionLink::init() {
  // The choice binds at most a range of ports and never waits on the
  // network, so callers that come meanwhile simply wait on the mutex.
  std::lock_guard lock(init_mutex_);
  // The flag is set even when no port was found, so a failed choice stays failed and later calls
  // return the same null handle. Keep co_await out of this locked part: a coroutine may resume on
  // another thread, and a std::mutex must be unlocked by the thread that locked it.
  if (!initialized_) {
    server_ = std::const_pointer_cast<WebSocketServer>(choose_port());
    initialized_ = true;
  }
  co_return server_;
}

Task<void> ExtensionLink::run() {
  auto server = co_await init();
  if (!server) co_return;
  std::shared_ptr<tcp::acceptor> acceptor;
  {
    std::lock_guard lock(server->listener_mutex);
    // Taking the listener out keeps the loop single: a second run finds null here and ends with
    // the error record below.
    if (server->listener) acceptor = std::move(server->listener);
  }
  if (!acceptor || !acceptor->is_open() || stopped_) {
    log_record(
        "WebSocketServer run Error", LogLevel::Error,
        nlohmann::json{{"error", "the listener of " + server->address + " is not available"}},
        kExtensionLinkLogFile);
    co_return;
  }
  {
    std::lock_guard lock(sessions_mutex_);
    accepting_ = acceptor;
  }
  bool warned = false;
  for (;;) {
    // Each connection gets a strand of its own, so its handlers do not run at the same time while
    // different connections still can.
    auto [ec, socket] = co_await acceptor->async_accept(asio::make_strand(executor_), kAwait);
    if (ec) {
      if (stopped_ || !transient_accept_error(ec)) break;
      // One record for a row of failures; the next accepted connection sets the flag back.
      if (!warned) {
        log_record("WebSocketServer accept Error", LogLevel::Warning,
                   nlohmann::json{{"error", ec.message()}}, kExtensionLinkLogFile);
        warned = true;
      }
      asio::steady_timer pause(executor_);
      pause.expires_after(kAcceptRetry);
      auto [pause_ec] = co_await pause.async_wait(kAwait);
      (void)pause_ec;
      continue;
    }
    warned = false;
    auto connection_executor = socket.get_executor();
    asio::co_spawn(connection_executor, handle_connection(std::move(socket), server->clients),
                   asio::detached);
  }
  boost::system::error_code ignored;
  acceptor->close(ignored);
}

void ExtensionLink::track(const std::shared_ptr<ExtensionSession>& session) {
  std::lock_guard lock(sessions_mutex_);
  // Ended sessions are cleared whenever a new one comes, so the list does not grow with every
  // connection the program has seen.
  std::erase_if(sessions_, [](auto& weak) { return weak.expired(); });
  sessions_.push_back(session);
}

Task<void> ExtensionLink::handle_connection(tcp::socket socket,
                                            std::shared_ptr<ClientRegistry> clients) {
  // Keeps the cell alive while the connection lives.
  auto self = shared_from_this();
  // Counts down in its destructor, so the number is right on each way out, the early returns
  // included.
  struct LiveCount {
    std::atomic<std::size_t>& n;
    explicit LiveCount(std::atomic<std::size_t>& c) : n(c) { ++n; }
    ~LiveCount() { --n; }
  } live(live_);

  auto session = std::make_shared<ExtensionSession>(std::move(socket), options_);
  // Tracked first, checked second: stop sets stopped_ before it copies the list, so a session is
  // either in that copy or sees the flag here. The other order would let one slip between the two.
  track(session);
  if (stopped_) {
    session->shutdown();
    co_return;
  }
  if (!co_await session->accept()) co_return;

  const std::string id = generate_client_id();
  clients->insert(id, session);
  auto target = clients->find(id);
  if (!target) {
    session->shutdown();
    co_return;
  }
  if (!co_await target->send(client_id_frame(id))) {
    clients->remove_if_same(id, session.get());
    session->shutdown();
    co_return;
  }

  for (;;) {
    auto incoming = co_await session->read();
    using Kind = ExtensionSession::Incoming::Kind;
    if (incoming.kind == Kind::Ended || incoming.kind == Kind::Failed) break;
    // Binary frames are skipped and do not end the connection.
    if (incoming.kind == Kind::Binary) continue;
    // A message that cannot be handled is dropped; the connection and its
    // registry entry live on and end as usual.
    try {
      co_await process_message(id, std::move(incoming.text), clients);
    } catch (const std::exception& e) {
      log_record("WebSocketServer process_message Error", LogLevel::Error,
                 nlohmann::json{{"error", e.what()}}, kExtensionLinkLogFile);
    }
  }
  // A connection that ended is no send target and holds no descriptor.
  clients->remove_if_same(id, session.get());
  session->shutdown();
}

Task<void> ExtensionLink::handle_client_disconnect(std::string client_id, std::string reason) {
  // init returns the kept handle, or makes the port choice if nothing has done so yet.
  auto server = co_await init();
  if (!server) co_return;
  auto session = server->clients->remove(client_id);
  if (session) {
    // A failure to send the close frame changes nothing: the entry is gone.
    (void)co_await session->send_close();
  }
  log_record("WebSocketServer client disconnected", LogLevel::Warning,
             nlohmann::json{{"clientid", client_id}, {"reason", reason}}, kExtensionLinkLogFile);
}

void ExtensionLink::stop() {
  stopped_ = true;
  std::shared_ptr<tcp::acceptor> acceptor;
  std::vector<std::shared_ptr<ExtensionSession>> sessions;
  {
    // Strong references are copied under the lock and used after it is released, so shutdown runs
    // without sessions_mutex_ held.
    std::lock_guard lock(sessions_mutex_);
    acceptor = accepting_.lock();
    for (auto& weak : sessions_)
      if (auto s = weak.lock()) sessions.push_back(std::move(s));
  }
  if (acceptor) {
    asio::post(executor_, [acceptor] {
      boost::system::error_code ignored;
      acceptor->close(ignored);
    });
  }
  {
    std::lock_guard lock(init_mutex_);
    // Until run takes the listener, the bound socket is still with the server and accepting_ is
    // empty, so it is closed here.
    if (server_) {
      std::lock_guard listener_lock(server_->listener_mutex);
      if (server_->listener) {
        boost::system::error_code ignored;
        server_->listener->close(ignored);
      }
    }
  }
  for (auto& session : sessions) session->shutdown();
}

std::shared_ptr<ExtensionLink> websocket_server_cell() {
  static std::mutex mutex;
  static std::shared_ptr<ExtensionLink> cell;
  std::lock_guard lock(mutex);
  // Without a runtime nothing is stored, so a later call tries again; once made, the cell is kept
  // until the program ends.
  if (!cell) {
    auto runtime = try_get_runtime_handle();
    if (!runtime) return nullptr;
    cell = std::make_shared<ExtensionLink>(runtime->executor(), program_server_options());
  }
  return cell;
}

}  // namespace vx::extension_link
