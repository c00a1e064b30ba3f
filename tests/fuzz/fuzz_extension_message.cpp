// One text frame of a browser-extension client, read as the link reads it:
// the message, its tag alone, the key's answer record, and the page address
// that goes into the log as an origin. A message that reads is written back
// as {"type","data"} and must read to the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "records/structs/extension.hpp"
#include "extension_link/server/origin_check.hpp"
#include "base/url/written_authority.hpp"

namespace {

nlohmann::json optional_text(const std::optional<std::string>& s) {
  return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
}

nlohmann::json data_of(const vx::FrontMessage& m) {
  using M = vx::FrontMessage;
  return std::visit(
      [](const auto& d) -> nlohmann::json {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, M::ExtensionRegister>) {
          return {{"role", optional_text(d.role)}};
        } else if constexpr (std::is_same_v<D, M::AuthDataRequest>) {
          return {{"clientid", d.clientid}, {"checkauth", d.checkauth}};
        } else if constexpr (std::is_same_v<D, M::CurrentTabInfo>) {
          return {{"clientid", d.clientid},
                  {"tabid", optional_text(d.tabid)},
                  {"weburl", optional_text(d.weburl)}};
        } else {
          return {{"clientid", d.clientid}, {"tabid", d.tabid}, {"weburl", d.weburl}};
        }
      },
      m.value);
}

// The logged form keeps scheme, host and port only: never user information,
// a path, a query or a fragment.
void check_log_origin(std::string_view url) {
  const auto written = vx::url::written_origin(url);
  if (!written) return;
  const std::string& origin = *written;
  const auto sep = origin.find("://");
  if (sep == std::string::npos || sep == 0) std::abort();
  if (origin.find_first_of("/?#@\\", sep + 3) != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_log_origin(text);
  (void)vx::extension_link::origin_allowed(text, {});
  (void)vx::deserialize_front_message_tag(text);
  (void)vx::read_auth_response_text(text);
  auto message = vx::read_front_message_text(text);
  if (!message) return 0;
  const nlohmann::json again{{"type", vx::front_message_tag_name(message->tag())},
                             {"data", data_of(*message)}};
  auto reread = vx::read_front_message_text(again.dump());
  if (!reread || !(*reread == *message)) std::abort();
  std::visit(
      [](const auto& d) {
        if constexpr (requires { d.weburl; }) {
          if constexpr (std::is_same_v<decltype(d.weburl), std::string>) {
            check_log_origin(d.weburl);
          } else if (d.weburl) {
            check_log_origin(*d.weburl);
          }
        }
      },
      message->value);
  return 0;
}
