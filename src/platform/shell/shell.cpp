#include "platform/shell/shell.hpp"

#include <mutex>
#include <thread>

namespace vx::shell {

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
  std::mutex mutex;
  bool answered = false;

  void answer(bool ok, nlohmann::json value) {
    Sink taken;
    {
      std::lock_guard lock(mutex);
      if (answered) return;
      answered = true;
      taken = std::move(sink);
    }
    if (taken) taken(ok, std::move(value));
  }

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

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vx::shell
