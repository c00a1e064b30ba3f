// Running a script in a window's page and waiting for the value it gives.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/shell/linux/window_handle.hpp"

// GCC 12 at -O3 warns falsely on results moved through MainThread::call.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vx::shell::linux_shell {

namespace {

// Where the waiting thread and the main loop meet. Both hold it through a shared_ptr, so an answer
// that comes after the wait has timed out still finds a live slot.
struct EvalSlot {
  std::mutex m;
  std::condition_variable cv;
  std::optional<ShellResult<nlohmann::json>> result;
  void set(ShellResult<nlohmann::json> r) {
    std::lock_guard lock(m);
    if (!result) result.emplace(std::move(r));
    cv.notify_all();
  }
};

void on_eval_done(GObject* source, GAsyncResult* res, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<EvalSlot>*>(data);
  // The heap-allocated shared_ptr made for this call is freed here, ahead of both returns; the
  // local copy keeps the slot alive.
  std::shared_ptr<EvalSlot> slot = *holder;
  delete holder;
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (value == nullptr) {
    std::string msg = error != nullptr ? error->message : "script failed";
    g_clear_error(&error);
    slot->set(shell_err(msg));
    return;
  }
  nlohmann::json out = nullptr;
  // undefined has no JSON form, so it is given back as null, and so is text that does not parse. A
  // script that returns 5 gives the number 5.
  if (!jsc_value_is_undefined(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text != nullptr) {
      out = nlohmann::json::parse(text, nullptr, false);
      if (out.is_discarded()) out = nullptr;
      g_free(text);
    }
  }
  g_object_unref(value);
  slot->set(std::move(out));
}

}  // namespace

ShellResult<nlohmann::json> LinuxWindow::eval_with_result(std::string body) {
  const auto timeout = std::chrono::seconds(10);
  auto app = app_.lock();
  if (!app) return vx::err(kNoWindow);
  // on_eval_done arrives through the main loop, so waiting on that thread would hold up the very
  // answer it waits for.
  if (app->is_main_thread()) return shell_err("eval_with_result called on the main thread");
  auto slot = std::make_shared<EvalSlot>();
  auto started = on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    if (s.view == nullptr) return vx::err(kNoPage);
    webkit_web_view_call_async_javascript_function(
        s.view, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        &on_eval_done, new std::shared_ptr<EvalSlot>(slot));
    return Unit{};
  });
  if (!started) return vx::err(started.error());
  std::unique_lock lock(slot->m);
  // The predicate is tested before the first sleep, so a result set between the start and this
  // wait is not missed.
  if (!slot->cv.wait_for(lock, timeout, [&] { return slot->result.has_value(); })) {
    return shell_err("script did not finish in time");
  }
  return std::move(*slot->result);
}

}  // namespace vx::shell::linux_shell
