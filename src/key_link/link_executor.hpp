#pragma once
// The executor under the link's strand: the runtime's workers, plus one
// door. A key's reply arrives on the bus thread; when the strand is free it
// is handled there at once (as a worker would run it) instead of waiting for
// a worker to wake, which is most of a reply's time on a busy machine. Only
// the reply reader opens that door (enter_from_here); everything else runs on
// the workers as before.
#include <boost/asio/execution.hpp>
#include <boost/asio/thread_pool.hpp>
#include <utility>

namespace vx::bluetooth {

class LinkExecutor {
 public:
  using Inner = boost::asio::thread_pool::executor_type;

  explicit LinkExecutor(Inner inner, bool never_blocking = false)
      : inner_(std::move(inner)), never_(never_blocking) {}

  // While alive on a thread, work handed to the strand from that thread may
  // run on it at once.
  class EnterFromHere {
   public:
    EnterFromHere() : was_(door()) { door() = true; }
    ~EnterFromHere() { door() = was_; }
    EnterFromHere(const EnterFromHere&) = delete;
    EnterFromHere& operator=(const EnterFromHere&) = delete;

   private:
    bool was_;
  };

  boost::asio::execution_context& query(boost::asio::execution::context_t) const noexcept {
    return boost::asio::query(inner_, boost::asio::execution::context);
  }
  boost::asio::execution::blocking_t query(boost::asio::execution::blocking_t) const noexcept {
    if (never_) return boost::asio::execution::blocking.never;
    return boost::asio::execution::blocking.possibly;
  }
  LinkExecutor require(boost::asio::execution::blocking_t::never_t) const {
    return LinkExecutor(inner_, true);
  }
  LinkExecutor require(boost::asio::execution::blocking_t::possibly_t) const {
    return LinkExecutor(inner_, false);
  }

  template <class F>
  void execute(F&& f) const {
    if (!never_ && (inner_.running_in_this_thread() || door())) {
      std::forward<F>(f)();
      return;
    }
    boost::asio::require(inner_, boost::asio::execution::blocking.never).execute(std::forward<F>(f));
  }

  bool operator==(const LinkExecutor& o) const noexcept {
    return inner_ == o.inner_ && never_ == o.never_;
  }
  bool operator!=(const LinkExecutor& o) const noexcept { return !(*this == o); }

 private:
  static bool& door() {
    thread_local bool open = false;
    return open;
  }

  Inner inner_;
  bool never_;
};

}  // namespace vx::bluetooth
