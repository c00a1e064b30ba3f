#pragma once
// The 62 page commands: each name with the request object its arguments are
// read into, whether it answers at once or as a task, and its body.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/arg_shapes.hpp"
#include "commands/command_call.hpp"
#include "commands/command_request.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

// A command reads its arguments, then runs its body; a failed read rejects
// the call with the argument-error text and the body never runs.
using NowRunner = CommandAnswer (*)(CommandCall& call);
using TaskRunner = Task<CommandAnswer> (*)(CommandCall call);

struct CommandEntry {
  const char* name;
  NowRunner now = nullptr;    // answered at once on the calling thread
  TaskRunner task = nullptr;  // started as its own task
  // Its arguments as the pages' contract writes them.
  std::vector<ArgShape> (*args)(RecordShapes& records) = nullptr;
};

const std::vector<CommandEntry>& command_table();
// Exact, case-sensitive match of the whole name.
const CommandEntry* find_command(std::string_view name);

// How a table entry reads its request and calls its body. A body takes the
// request object (or nothing, for NoArgs), and may take the call first.
template <class R, auto Body>
CommandAnswer run_now(CommandCall& call) {
  auto request = read_request<R>(call.args, call.command);
  if (!request) return reject_with(nlohmann::json(std::move(request).error()));
  if constexpr (std::is_invocable_v<decltype(Body), CommandCall&, R>) {
    return Body(call, std::move(request).value());
  } else if constexpr (std::is_invocable_v<decltype(Body), R>) {
    return Body(std::move(request).value());
  } else if constexpr (std::is_invocable_v<decltype(Body), CommandCall&>) {
    return Body(call);
  } else {
    return Body();
  }
}

template <class R, auto Body>
Task<CommandAnswer> run_task(CommandCall call) {
  auto request = read_request<R>(call.args, call.command);
  if (!request) co_return reject_with(nlohmann::json(std::move(request).error()));
  if constexpr (std::is_invocable_v<decltype(Body), CommandCall, R>) {
    co_return co_await Body(std::move(call), std::move(request).value());
  } else if constexpr (std::is_invocable_v<decltype(Body), R>) {
    co_return co_await Body(std::move(request).value());
  } else if constexpr (std::is_invocable_v<decltype(Body), CommandCall>) {
    co_return co_await Body(std::move(call));
  } else {
    co_return co_await Body();
  }
}

}  // namespace vx::commands
