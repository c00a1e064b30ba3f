#pragma once
// A first-in first-out queue whose one consumer awaits the next item from a
// coroutine while any thread pushes. Closing it ends the consumer's wait with
// none once the items pushed before are taken. Used for the central-event
// streams, the notification streams and single replies of D-Bus calls.
//
// A waiting consumer is resumed through its own executor, unless the queue
// hands items over on the pusher's thread: the notification streams do, so a
// key's reply is handled on the thread that receives it, one thread hand-off
// sooner (the consumer then runs there until its next wait, and must neither
// block nor call into the pusher's thread synchronously).
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "base/runtime/runtime.hpp"

namespace vx::ble {

template <class T>
class AsyncQueue {
 public:
  using Handler = boost::asio::any_completion_handler<void(std::optional<T>)>;
  enum class Delivery { ThroughExecutor, OnPusherThread };

  AsyncQueue() = default;
  explicit AsyncQueue(Delivery delivery) : delivery_(delivery) {}

  // Does nothing once closed.
  void push(T item) {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    if (waiter_) {
      Handler h = std::move(*waiter_);
      waiter_.reset();
      auto ex = waiter_executor_;
      lock.unlock();
      if (delivery_ == Delivery::OnPusherThread) {
        std::move(h)(std::optional<T>(std::move(item)));
      } else {
        complete(ex, std::move(h), std::optional<T>(std::move(item)));
      }
      return;
    }
    items_.push_back(std::move(item));
  }

  void close() {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (waiter_ && items_.empty()) {
      Handler h = std::move(*waiter_);
      waiter_.reset();
      auto ex = waiter_executor_;
      lock.unlock();
      complete(ex, std::move(h), std::nullopt);
    }
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  // The next item, or none when the queue is closed and empty. One awaiting
  // consumer at a time.
  Task<std::optional<T>> pop() {
    {
      // An item already there is taken at once, without a trip through the
      // executor.
      std::lock_guard lock(mutex_);
      if (!items_.empty()) {
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        co_return item;
      }
    }
    auto executor = co_await boost::asio::this_coro::executor;
    auto initiate = [this, executor](Handler handler) {
      std::unique_lock lock(mutex_);
      if (!items_.empty()) {
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        lock.unlock();
        complete(executor, std::move(handler), std::move(item));
      } else if (closed_) {
        lock.unlock();
        complete(executor, std::move(handler), std::nullopt);
      } else {
        waiter_.emplace(std::move(handler));
        waiter_executor_ = executor;
      }
    };
    co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                   void(std::optional<T>)>(
        std::move(initiate), boost::asio::use_awaitable);
  }

 private:
  // Through the handler's own executor, never inline on the caller's thread.
  static void complete(const boost::asio::any_io_executor& executor, Handler handler,
                       std::optional<T> value) {
    boost::asio::post(executor, [h = std::move(handler), v = std::move(value)]() mutable {
      std::move(h)(std::move(v));
    });
  }

  const Delivery delivery_ = Delivery::ThroughExecutor;
  mutable std::mutex mutex_;
  std::deque<T> items_;
  bool closed_ = false;
  std::optional<Handler> waiter_;
  boost::asio::any_io_executor waiter_executor_;
};

}  // namespace vx::ble
