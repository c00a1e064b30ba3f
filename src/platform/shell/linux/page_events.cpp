// Events between the native side and pages: to every bridged page of ours,
// and from a page to the native listeners and back out to every page.
#include "platform/shell/linux/app_origin.hpp"
#include "platform/shell/linux/linux_app_state.hpp"

namespace vx::shell::linux_shell {

ShellResult<Unit> LinuxApp::emit_impl(std::optional<std::string> label, const std::string& event,
                                      const std::string& payload) {
  if (auto checked = check_event_to_pages(event, payload); !checked) return checked;
  if (!main_.running() && !main_.is_main()) return vx::err(kNotRunning);
  auto deliver = [weak = weak_from_this(), label, event, payload]() {
    auto self = weak.lock();
    if (!self) return;
    for (auto& [id, st] : self->windows_) {
      if (st->destroyed || !st->config.bridge) continue;
      if (label && st->label != *label) continue;
      self->deliver_event(*st, event, payload);
    }
  };
  if (main_.is_main()) {
    deliver();
  } else {
    MainThread::post(deliver);
  }
  return Unit{};
}

void LinuxApp::deliver_event(WinState& st, const std::string& event, const std::string& payload) {
  if (st.view == nullptr || !is_app_origin(webkit_web_view_get_uri(st.view))) return;
  // The texts travel as function arguments, never as script text.
  static const char kBody[] =
      "if (window.__vormilex__) return window.__vormilex__.__dispatch(event, payload); return 0;";
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&b, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  // Our own reference: WebKit does not sink the floating one, which would
  // otherwise outlive the call, every event a few hundred bytes.
  GVariant* args = g_variant_ref_sink(g_variant_builder_end(&b));
  webkit_web_view_call_async_javascript_function(st.view, kBody, -1, args, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  g_variant_unref(args);
}

ShellResult<Unit> LinuxApp::emit_from_page(const std::string& window_label,
                                           const std::string& event, const std::string& payload) {
  if (auto checked = check_event_to_pages(event, payload); !checked) return checked;
  if (!main_.running() && !main_.is_main()) return vx::err(kNotRunning);
  auto dispatch = [weak = weak_from_this(), window_label, event, payload]() {
    if (auto self = weak.lock()) self->dispatch_page_event(event, payload, window_label);
  };
  if (main_.is_main()) {
    dispatch();
  } else {
    MainThread::post(dispatch);
  }
  return Unit{};
}

void LinuxApp::dispatch_page_event(const std::string& event, const std::string& payload,
                                   const std::string& from_label) {
  std::vector<PageEventHandler> matching;
  {
    std::lock_guard lock(listeners_mutex_);
    for (auto& [id, entry] : listeners_) {
      if (entry.first == event) matching.push_back(entry.second);
    }
  }
  for (auto& h : matching) {
    if (h) h(payload, from_label);
  }
  (void)emit_impl(std::nullopt, event, payload);
}

}  // namespace vx::shell::linux_shell
