/*
 * Adapts the extension link to the sender interface, forwarding each send to the link, and hands
 * out that sender only while the link has a server.
 */
#include "program/extension_link_sender.hpp"

namespace vx {
namespace {

class LinkSender final : public autofill::ExtensionSender {
 public:
  explicit LinkSender(std::shared_ptr<extension_link::ExtensionLink> link)
      : link_(std::move(link)) {}
  Task<bool> send_msg_client(std::string client_id, std::string text) override {
    // The frame owns the by-value arguments while suspended, but holds only a pointer to this
    // sender.
    co_return co_await link_->send_msg_client(std::move(client_id), std::move(text));
  }
  Task<void> send_msg_all(
      std::function<std::string(const std::string& client_id)> frame_for) override {
    co_await link_->send_msg_all(std::move(frame_for));
  }

 private:
  std::shared_ptr<extension_link::ExtensionLink> link_;
};

}  // namespace

std::function<std::shared_ptr<autofill::ExtensionSender>()> extension_server_of(
    std::shared_ptr<extension_link::ExtensionLink> link) {
  if (!link) return [] { return std::shared_ptr<autofill::ExtensionSender>(); };
  std::shared_ptr<autofill::ExtensionSender> sender = std::make_shared<LinkSender>(link);
  // has_server() is asked at each call, so the answer follows the link's state; every non-null
  // answer is the same sender.
  return [link, sender] { return link->has_server() ? sender : nullptr; };
}

}  // namespace vx
