// A page command's arguments as the bridge hands them over (any JSON value,
// nested as deep as the page likes): every reader answers a value or the
// argument-error text, never a crash.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front_commands/command_args.hpp"
#include "front_commands/record_args.hpp"
#include "utils/json_forms/forms.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded()) return 0;
  using namespace vx;
  using namespace vx::commands;
  for (const char* key : {"k", "mobileno", "options", "data", "args"}) {
    (void)read_text_arg(args, "c", key);
    (void)read_optional_text_arg(args, "c", key);
    (void)read_text_list_arg(args, "c", key);
    (void)read_bool_arg(args, "c", key);
    (void)forms::arg_from_command<std::int32_t>(args, "c", key);
    (void)forms::arg_from_command<std::uint32_t>(args, "c", key);
    (void)forms::arg_from_command<nlohmann::json>(args, "c", key);
  }
  (void)read_app_settings_arg(args);
  (void)read_auth_done_struct_arg(args);
  (void)read_single_finger_print_arg(args);
  (void)read_utility_state_arg(args);
  (void)read_menu_item_action_arg(args);
  (void)read_log_message_arg(args);
  return 0;
}
