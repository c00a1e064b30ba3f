/*
 * Listens on a loopback port and runs one coroutine per accepted connection, which does the
 * handshake, registers a client id and then reads frames until the session ends. init settles the
 * port once under init_mutex_, and run takes the bound listener over from it, so a second run
 * finds none. Sends look a session up in clients_, and the session queues the frame on its own
 * strand; a failed send takes the entry out and shuts the session down.
 */
#include "extension_link/server/extension_link.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/errors/app_error.hpp"
#include "records/structs/extension_frames.hpp"
#include "extension_link/server/client_id.hpp"
#include "extension_link/server/link_log_file.hpp"

namespace vx::extension_link {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// Failures that pass: a peer that gave up before its accept, or no free
// descriptor or memory for a moment.
bool transient_accept_error(const boost::system::error_code& ec) {
  // operation_aborted is left out of this list, so closing the acceptor ends the loop in run.
  return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::connection_reset || ec == asio::error::try_again ||
         ec == asio::error::would_block || ec == asio::error::interrupted;
}

}  // namespace

ExtensionLink::ExtensionLink(Runtime::Executor executor, ServerOptions options, LinkEnv env)
    : executor_(executor), options_(std::move(options)), env_(std::move(env)) {}

ExtensionLink::~ExtensionLink() = default;

// Called with init_mutex_ held. Takes the first port, in ascending order, that opens, binds and
// listens: with a range of 9000 to 9002 and 9000 taken, it settles on 9001. A failed attempt drops
// its acceptor, and the socket with it, before the next port is tried.
void ExtensionLink::choose_port() {
  log_record("WebSocketServer init called", LogLevel::Info, kExtensionLinkLogFile);
  for (unsigned port = options_.first_port; port <= options_.last_port; ++port) {
    auto acceptor = std::make_shared<tcp::acceptor>(executor_);
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(),
                                 static_cast<std::uint16_t>(port));
    acceptor->open(endpoint.protocol(), ec);
    if (ec) continue;
    // Lets a restart reuse a port whose old connections linger in TIME_WAIT;
    // a port that another socket listens on stays taken (no SO_REUSEPORT).
    acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    // bind overwrites ec, so a failure to set reuse_address does not rule the port out.
    acceptor->bind(endpoint, ec);
    if (ec) continue;
    acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) continue;
    port_ = static_cast<std::uint16_t>(port);
    listener_ = std::move(acceptor);
    choice_ = PortChoice::Bound;
    log_record("WebSocketServer selected port " + std::to_string(port), LogLevel::Info,
               nlohmann::json{{"port", port}}, kExtensionLinkLogFile);
    return;
  }
  choice_ = PortChoice::NoneFree;
  log_record("WebSocketServer init Error finding available port", LogLevel::Error,
             nlohmann::json{
                 {"error",
                  AppError::internal("No available port found in the specified range").display()}},
             kExtensionLinkLogFile);
}

Task<bool> ExtensionLink::init() {
  // The choice binds at most a range of ports and never waits on the
  // network, so callers that come meanwhile simply wait on the mutex.
  std::lock_guard lock(init_mutex_);
  // Nothing suspends while the lock is held; a std::mutex must be released by the thread that took
  // it, and a coroutine may resume on another.
  if (choice_ == PortChoice::NotYet) choose_port();
  co_return choice_ == PortChoice::Bound;
}

bool ExtensionLink::has_server() const {
  std::lock_guard lock(init_mutex_);
  return choice_ == PortChoice::Bound;
}

std::string ExtensionLink::address() const {
  std::lock_guard lock(init_mutex_);
  if (choice_ != PortChoice::Bound) return {};
  return "127.0.0.1:" + std::to_string(port_);
}

std::uint16_t ExtensionLink::port() const {
  std::lock_guard lock(init_mutex_);
  return port_;
}

Task<void> ExtensionLink::run() {
  if (!co_await init()) co_return;
  std::shared_ptr<tcp::acceptor> acceptor;
  {
    std::lock_guard lock(init_mutex_);
    // After the move listener_ is null, so a second run ends with the error below, and stop has to
    // reach the acceptor through accepting_.
    acceptor = std::move(listener_);
  }
  if (!acceptor || !acceptor->is_open() || stopped_) {
    log_record("WebSocketServer run Error", LogLevel::Error,
               nlohmann::json{{"error", "the listener of " + address() + " is not available"}},
               kExtensionLinkLogFile);
    co_return;
  }
  {
    std::lock_guard lock(sessions_mutex_);
    accepting_ = acceptor;
  }
  bool warned = false;
  for (;;) {
    // The new socket gets a strand of its own as executor, which ExtensionSession requires because
    // it guards its state with no lock.
    auto [ec, socket] = co_await acceptor->async_accept(asio::make_strand(executor_), kAwait);
    if (ec) {
      if (stopped_ || !transient_accept_error(ec)) break;
      if (!warned) {
        log_record("WebSocketServer accept Error", LogLevel::Warning,
                   nlohmann::json{{"error", ec.message()}}, kExtensionLinkLogFile);
        warned = true;
      }
      // Without the pause, a lasting shortage of descriptors would make accept fail again at once
      // and keep the loop spinning.
      asio::steady_timer pause(executor_);
      pause.expires_after(kAcceptRetry);
      auto [pause_ec] = co_await pause.async_wait(kAwait);
      (void)pause_ec;
      continue;
    }
    warned = false;
    // Read before the move below: the evaluation order of arguments is unspecified, so asking the
    // socket inside the same call could hit a moved-from one.
    auto connection_executor = socket.get_executor();
    asio::co_spawn(connection_executor, handle_connection(std::move(socket)), asio::detached);
  }
  boost::system::error_code ignored;
  acceptor->close(ignored);
}

// Unlike clients_, this list also holds sessions still in their handshake, so stop can end those
// too. Expired entries go on each call, which keeps the list from growing with every past
// connection.
void ExtensionLink::track(const std::shared_ptr<ExtensionSession>& session) {
  std::lock_guard lock(sessions_mutex_);
  std::erase_if(sessions_, [](auto& weak) { return weak.expired(); });
  sessions_.push_back(session);
}

Task<void> ExtensionLink::handle_connection(tcp::socket socket) {
  // Keeps the link alive while the connection lives.
  auto self = shared_from_this();
  struct LiveCount {
    std::atomic<std::size_t>& n;
    explicit LiveCount(std::atomic<std::size_t>& c) : n(c) { ++n; }
    ~LiveCount() { --n; }
  } live(live_);

  auto session = std::make_shared<ExtensionSession>(std::move(socket), options_);
  track(session);
  // stop sets stopped_ before it copies sessions_ under the lock. A session tracked before the
  // copy is in it, and one tracked later sees the flag here, so neither slips through.
  if (stopped_) {
    session->shutdown();
    co_return;
  }
  if (!co_await session->accept()) co_return;

  const std::string id = generate_client_id();
  // Registered before its id goes out, so that a client that has learned its id can already be
  // found by senders.
  clients_.insert(id, session);
  auto target = clients_.find(id);
  if (!target) {
    session->shutdown();
    co_return;
  }
  if (!co_await target->send(client_id_frame(id))) {
    clients_.remove_if_same(id, session.get());
    session->shutdown();
    co_return;
  }

  for (;;) {
    auto incoming = co_await session->read();
    using Kind = ExtensionSession::Incoming::Kind;
    if (incoming.kind == Kind::Ended) break;
    if (incoming.kind == Kind::Binary) continue;
    // A message that cannot be handled is dropped; the connection and its
    // registry entry live on and end as usual.
    try {
      co_await process_message(id, std::move(incoming.text));
    } catch (const std::exception& e) {
      log_record("WebSocketServer process_message Error", LogLevel::Error,
                 nlohmann::json{{"error", e.what()}}, kExtensionLinkLogFile);
    }
  }
  // A connection that ended is no send target and holds no descriptor.
  clients_.remove_if_same(id, session.get());
  session->shutdown();
}

Task<bool> ExtensionLink::send_msg_client(std::string client_id, std::string text) {
  log_record("WebSocketServer send_msg_client called", LogLevel::Info,
             nlohmann::json{{"clientid", client_id}}, kExtensionLinkLogFile);
  auto session = clients_.find(client_id);
  if (!session) {
    console_log(LogLevel::Error, "Client " + client_id + " not found", kProgramTarget);
    co_return false;
  }
  const bool sent = co_await session->send(std::move(text));
  if (!sent && clients_.remove_if_same(client_id, session.get())) session->shutdown();
  co_return sent;
}

Task<void> ExtensionLink::send_msg_all(std::function<std::string(const std::string&)> build_text) {
  // The list is fixed here, so clients that register from now on do not get this text.
  auto entries = clients_.snapshot();
  if (entries.empty()) co_return;
  // On a strand of its own: the group's completion, which may come from any
  // connection's thread, then waits until its start has returned.
  co_await asio::co_spawn(asio::make_strand(executor_),
                          broadcast(std::move(entries), std::move(build_text)),
                          asio::use_awaitable);
}

Task<void> ExtensionLink::broadcast(std::vector<ClientRegistry::Entry> entries,
                                    std::function<std::string(const std::string&)> build_text) {
  // Every frame is queued at once, each on its own connection, so one client
  // that does not read holds up no other.
  using Send = decltype(entries.front().second->async_send(std::string(), asio::deferred));
  // deferred only packages each send. Nothing starts before the group does, so build_text has run
  // for all clients by then, and if it throws, no frame has gone out.
  std::vector<Send> sends;
  sends.reserve(entries.size());
  for (auto& [id, session] : entries)
    sends.push_back(session->async_send(build_text(id), asio::deferred));
  auto [order, sent] = co_await asio::experimental::make_parallel_group(std::move(sends))
                           .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  (void)order;
  // sent follows the order of entries, not of completion: if the second of three clients finishes
  // first, order begins with 1 while its result is still sent[1].
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto& [id, session] = entries[i];
    if (!sent[i] && clients_.remove_if_same(id, session.get())) session->shutdown();
  }
}

Task<void> ExtensionLink::handle_client_disconnect(std::string client_id, std::string reason) {
  if (!co_await init()) co_return;
  // The entry goes first, so no new send by id finds the client while its close frame is under
  // way.
  auto session = clients_.remove(client_id);
  if (session) {
    // A failure to send the close frame changes nothing: the entry is gone.
    (void)co_await session->send_close();
  }
  log_record("WebSocketServer client disconnected", LogLevel::Warning,
             nlohmann::json{{"clientid", client_id}, {"reason", reason}}, kExtensionLinkLogFile);
}

// Returns before everything has closed: the sessions and a running acceptor are closed by posted
// work. choice_ is left alone, so has_server answers as it did before the stop.
void ExtensionLink::stop() {
  stopped_ = true;
  std::shared_ptr<tcp::acceptor> acceptor;
  std::vector<std::shared_ptr<ExtensionSession>> sessions;
  {
    std::lock_guard lock(sessions_mutex_);
    acceptor = accepting_.lock();
    for (auto& weak : sessions_)
      if (auto s = weak.lock()) sessions.push_back(std::move(s));
  }
  if (acceptor) {
    // Closing makes the pending async_accept fail, which breaks the loop in run. The captured
    // pointer keeps the acceptor alive until then.
    asio::post(executor_, [acceptor] {
      boost::system::error_code ignored;
      acceptor->close(ignored);
    });
  }
  {
    std::lock_guard lock(init_mutex_);
    if (listener_) {
      boost::system::error_code ignored;
      listener_->close(ignored);
    }
  }
  for (auto& session : sessions) session->shutdown();
}

}  // namespace vx::extension_link
