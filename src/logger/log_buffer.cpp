/*
 * Holds log records in memory and writes them to the database in batches. log_buffer_append fills
 * the buffer, and a flush drains it and hands the records to a runtime task, or writes them on the
 * calling thread when no runtime exists. Started batches are counted, so that flush_log_buffer_now
 * can wait for them before it writes the rest. The version text, the buffer and the batch count
 * each have their own mutex.
 */
#include "logger/log_buffer.hpp"

#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <shared_mutex>

#include "logger/log_db_batch.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx {
namespace {

// Never destroyed: the writer thread may still use it while the process exits.
struct BufferGlobals {
  std::shared_mutex version_mutex;
  std::string version = "unknown";
  std::mutex buffer_mutex;
  std::deque<LogMessage> buffer;
  std::mutex batches_mutex;
  std::condition_variable batches_done;
  int batches_running = 0;
};
BufferGlobals& globals() {
  static auto* g = new BufferGlobals;
  return *g;
}

// Counts a started batch until its task ends or is destroyed unrun.
struct BatchInFlight {
  BatchInFlight() {
    std::lock_guard lock(globals().batches_mutex);
    ++globals().batches_running;
  }
  ~BatchInFlight() {
    {
      std::lock_guard lock(globals().batches_mutex);
      --globals().batches_running;
    }
    // Notified after the lock is released, so a woken waiter does not at once block on it.
    globals().batches_done.notify_all();
  }
  // A copy would lower the count a second time without having raised it.
  BatchInFlight(const BatchInFlight&) = delete;
  BatchInFlight& operator=(const BatchInFlight&) = delete;
};

Task<void> run_batch(std::vector<LogMessage> entries, std::string version,
                     std::shared_ptr<BatchInFlight> in_flight) {
  co_await write_logs_to_db(std::move(entries), std::move(version));
  // Ends the count as soon as the write is done, without waiting for the coroutine frame to be
  // destroyed.
  in_flight.reset();
}

}  // namespace

std::string version_name() {
  std::shared_lock lock(globals().version_mutex);
  return globals().version;
}

void set_version_name(std::string text) {
  std::unique_lock lock(globals().version_mutex);
  globals().version = std::move(text);
}

std::size_t log_buffer_append(LogMessage record) {
  std::lock_guard lock(globals().buffer_mutex);
  globals().buffer.push_back(std::move(record));
  // Read under the same lock as the push, so the count includes this record.
  return globals().buffer.size();
}

std::vector<LogMessage> log_buffer_drain() {
  std::lock_guard lock(globals().buffer_mutex);
  std::vector<LogMessage> out(std::make_move_iterator(globals().buffer.begin()),
                              std::make_move_iterator(globals().buffer.end()));
  // Moving the records out leaves emptied elements in the deque, which still have to be removed.
  globals().buffer.clear();
  return out;
}

bool log_buffer_empty() {
  std::lock_guard lock(globals().buffer_mutex);
  return globals().buffer.empty();
}

void start_log_flush() {
  auto entries = log_buffer_drain();
  auto version = version_name();
  // Counted before the spawn, so a waiter cannot see zero while the task is queued but has not yet
  // run.
  auto in_flight = std::make_shared<BatchInFlight>();
  if (auto rt = try_get_runtime_handle()) {
    rt->spawn(run_batch(std::move(entries), std::move(version), std::move(in_flight)),
              "write_logs_to_db");
  } else {
    write_logs_to_db_blocking(std::move(entries), std::move(version));
  }
}

Task<void> flush_log_buffer() {
  start_log_flush();
  co_return;
}

bool flush_log_buffer_now(std::chrono::milliseconds max) {
  bool ended = false;
  {
    std::unique_lock lock(globals().batches_mutex);
    // The predicate is tested first, so with no batch running this returns true without waiting.
    // The inner scope frees the mutex before the blocking write, since ending batches need it.
    ended =
        globals().batches_done.wait_for(lock, max, [] { return globals().batches_running == 0; });
  }
  auto entries = log_buffer_drain();
  if (!entries.empty()) write_logs_to_db_blocking(std::move(entries), version_name());
  return ended;
}

Task<void> periodic_log_flush(std::chrono::milliseconds interval) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    timer.expires_at(next);
    co_await timer.async_wait(boost::asio::use_awaitable);
    // Advances from the planned time, not from now, so delays do not add up: with 1 s, ticks stay
    // due at 0, 1 and 2 s. After a long stall the overdue ticks follow one another at once.
    next += interval;
    // start_log_flush would start a batch even for an empty buffer, hence the check.
    if (!log_buffer_empty()) co_await flush_log_buffer();
  }
}

void start_periodic_log_flush() {
  static std::once_flag started;
  std::call_once(started,
                 [] { get_runtime_handle()->spawn(periodic_log_flush(), "periodic_log_flush"); });
}

namespace logger::testing {

bool wait_for_log_batches(std::chrono::milliseconds max) {
  std::unique_lock lock(globals().batches_mutex);
  return globals().batches_done.wait_for(lock, max, [] { return globals().batches_running == 0; });
}

void reset_log_buffer() {
  log_buffer_drain();
  set_version_name("unknown");
}

}  // namespace logger::testing
}  // namespace vx
