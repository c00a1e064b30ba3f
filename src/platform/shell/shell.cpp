/*
 * Shared parts of the shell that do not depend on a window system: delayed posting, the one-time
 * answer to an invoked command, and checks and error texts for addresses, event names and
 * payloads. A reply keeps its sinks in a shared state; resolving, rejecting or dropping it ends in
 * that state, and the first answer wins. A text sink has to be set before the answer to have
 * effect. The remaining functions keep no state.
 */
#include "platform/shell/shell.hpp"

#include <cctype>
#include <mutex>
#include <thread>

#include "base/text/utf8.hpp"

namespace vx::shell {

// A zero or negative delay posts at once from the calling thread. Otherwise each call starts its
// own detached thread, which sleeps and then calls post, so a pending call cannot be cancelled.
void App::post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  if (delay <= std::chrono::milliseconds(0)) {
    post(std::move(fn));
    return;
  }
  // The application outlives its start (it is the program's); the in-memory
  // shell of the tests uses zero delays.
  std::thread([this, delay, fn = std::move(fn)]() mutable {
    std::this_thread::sleep_for(delay);
    post(std::move(fn));
  }).detach();
}

struct InvokeReply::State {
  std::string command;
  Sink sink;
  TextSink text_sink;
  std::mutex mutex;
  bool answered = false;

  // Claims the answer under the lock but calls the sink after releasing it, so a sink may call
  // answered() without deadlocking. Later answers return silently.
  void answer(bool ok, nlohmann::json value) {
    Sink taken;
    {
      std::lock_guard lock(mutex);
      if (answered) return;
      answered = true;
      taken = std::move(sink);
      text_sink = nullptr;
    }
    if (taken) taken(ok, std::move(value));
  }

  // A text sink gets the text as it is, unparsed. Without one the text is parsed without
  // exceptions, and bad JSON such as "{" turns into a rejection.
  void answer_text(std::string text) {
    Sink taken;
    TextSink taken_text;
    {
      std::lock_guard lock(mutex);
      if (answered) return;
      answered = true;
      taken = std::move(sink);
      taken_text = std::move(text_sink);
    }
    if (taken_text) {
      taken_text(std::move(text));
      return;
    }
    if (!taken) return;
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
      taken(false, nlohmann::json("command " + command + " answered a value that is not JSON"));
      return;
    }
    taken(true, std::move(value));
  }

  // Runs when the last owner lets go, so the caller still hears of a command that never answered.
  ~State() {
    if (!answered && sink) sink(false, nlohmann::json("command " + command + " did not answer"));
  }
};

InvokeReply::InvokeReply(std::string command, Sink sink) : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->sink = std::move(sink);
}

void InvokeReply::resolve(nlohmann::json value) const { state_->answer(true, std::move(value)); }

void InvokeReply::reject(nlohmann::json value) const { state_->answer(false, std::move(value)); }

void InvokeReply::resolve_json_text(std::string json_text) const {
  state_->answer_text(std::move(json_text));
}

// Ignored once answered, since nothing would call the sink any more.
void InvokeReply::set_text_sink(TextSink sink) const {
  std::lock_guard lock(state_->mutex);
  if (!state_->answered) state_->text_sink = std::move(sink);
}

bool InvokeReply::answered() const {
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " missing required key ";
  text += key;
  return text;
}

bool is_browser_address(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  // Also keeps url[i] below within bounds; the bare scheme, 8 characters, is refused.
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  for (unsigned char ch : url) {
    if (ch <= 0x20 || ch == 0x7f) return false;
  }
  const std::string_view rest = url.substr(kScheme.size());
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  return !host.empty() && host.front() != '@' && host.front() != ':';
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string duplicate_window_label_text(std::string_view label) {
  std::string text = "a window with label `";
  text += label;
  text += "` already exists";
  return text;
}

// The name is checked first, so its error wins when both are bad.
ShellResult<Unit> check_event_to_pages(std::string_view event, std::string_view payload) {
  if (!is_valid_event_name(event)) return shell_err(kInvalidEventNameText);
  // A NUL byte cannot cross the page bridge, so it counts as invalid too.
  if (payload.find('\0') != std::string_view::npos || !is_valid_utf8(payload)) {
    return shell_err(kEventPayloadNotUtf8Text);
  }
  return Unit{};
}

std::string setup_failure_text(std::string_view error) {
  return "Failed to setup app: " + std::string(error);
}

}  // namespace vx::shell
