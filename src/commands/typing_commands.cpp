/*
 * Moves the request's text to process_typing(), then answers null, reporting no result.
 */
#include "commands/typing_commands.hpp"

#include "typing/process_typing.hpp"

namespace vx::commands {

Task<CommandAnswer> simulatetyping(SimulateTypingRequest r) {
  typing::process_typing().simulatetyping(std::move(r.texttowrite));
  co_return answer_null();
}

}  // namespace vx::commands
