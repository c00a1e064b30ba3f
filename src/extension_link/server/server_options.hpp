#pragma once
// What the extension server is given: the port range it tries, its time-outs,
// its message limit and the extension origins it admits. The program uses
// program_server_options(); tests give their own ports and shorter waits.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::extension_link {

// Comma-separated exact origins ("chrome-extension://<id>") that narrow the
// handshake's origin check; unset or empty admits every extension origin.
inline constexpr const char* kExtensionOriginsVariable = "VORMILEX_EXTENSION_ORIGINS";

struct ServerOptions {
  std::uint16_t first_port = 9001;
  std::uint16_t last_port = 9999;
  // The opening handshake, from the accept on.
  std::chrono::milliseconds handshake_timeout{10'000};
  // One frame write; a client that stops reading fails its sends after it.
  std::chrono::milliseconds send_timeout{5'000};
  // An incoming message above this ends its connection.
  std::size_t max_message_bytes = 1024 * 1024;
  std::vector<std::string> pinned_origins;
};

// The pinned origins of a setting's text: trimmed, empty items dropped.
std::vector<std::string> parse_pinned_origins(std::string_view text);

// The fixed range and waits, with the origins of the environment.
ServerOptions program_server_options();

}  // namespace vx::extension_link
