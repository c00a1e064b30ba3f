#include "program/extension_link_sender.hpp"

namespace vx {
namespace {

class LinkSender final : public autofill::ExtensionSender {
 public:
  explicit LinkSender(extension_link::ServerHandle server) : server_(std::move(server)) {}
  Task<bool> send_msg_client(std::string client_id, std::string text) override {
    co_return co_await server_->send_msg_client(std::move(client_id), std::move(text));
  }
  Task<void> send_msg_all(
      std::function<std::string(const std::string& client_id)> frame_for) override {
    co_await server_->send_msg_all(std::move(frame_for));
  }

 private:
  extension_link::ServerHandle server_;
};

}  // namespace

std::shared_ptr<autofill::ExtensionSender> extension_link_sender(
    extension_link::ServerHandle server) {
  return std::make_shared<LinkSender>(std::move(server));
}

}  // namespace vx
