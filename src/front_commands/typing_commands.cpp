/*
 * Reads the text to type from the call and hands it to the process-wide typing object, answering
 * null once that call returns; unreadable text is rejected before any typing.
 */
#include "front_commands/typing_commands.hpp"

#include "front_commands/command_args.hpp"
#include "utils/ctrl_click_typing/process_typing.hpp"

namespace vx::commands {

Task<CommandAnswer> simulatetyping(CommandCall call) {
  auto text = read_text_arg(call.args, "simulatetyping", "texttowrite");
  if (!text) co_return reject_with(nlohmann::json(std::move(text).error()));
  typing::process_typing().simulatetyping(std::move(text).value());
  co_return answer_null();
}

}  // namespace vx::commands
