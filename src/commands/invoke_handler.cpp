/*
 * Routes one page call to the code that serves it. Names that start with plugin: need a capability
 * grant and then reach an updater task or a shell command; other names go through the command
 * table and the window check. Immediate results pass straight to answer, while slower ones are
 * spawned on command_runtime and reach answer when their task ends. A false return leaves the
 * reply unused, so the shell can still settle it.
 */
#include "commands/invoke_handler.hpp"

#include "commands/command_table.hpp"
#include "commands/shell_commands.hpp"
#include "commands/updater_commands.hpp"
#include "session/app_log.hpp"
#include "base/errors/app_error.hpp"

namespace vx::commands {
namespace {

// A record answer goes out as its writer wrote it, so the page sees its
// fields in their declared order.
void answer(const shell::InvokeReply& reply, CommandAnswer result) {
  if (!result) {
    reply.reject(std::move(result).error());
    return;
  }
  const Answer& value = result.value();
  if (value.record_text()) {
    reply.resolve_json_text(*value.record_text());
  } else {
    reply.resolve(value.to_value());
  }
}

// The entry is held by pointer across the await, so the table it points into must outlive the
// task; the call and the reply are owned by the task's own frame.
Task<void> run_task_command(const CommandEntry* entry, CommandCall call, shell::InvokeReply reply) {
  answer(reply, co_await entry->task(std::move(call)));
}

Task<void> run_granted_task(UpdaterCommandBody body, CommandCall call, shell::InvokeReply reply) {
  answer(reply, co_await body(std::move(call)));
}

void refuse(const shell::Invocation& inv) {
  log_record("invoke_handler command refused for the calling window", LogLevel::Warning,
             nlohmann::json::object({{"command", inv.command}, {"window_label", inv.window_label}}),
             kSrcLib);
  inv.reply.reject(ApiError::internal("command not allowed for this window").to_value());
}

}  // namespace

Runtime& command_runtime() {
  static Runtime rt;
  return rt;
}

bool invoke_handler(const CommandEnv& env, shell::Invocation inv) {
  if (inv.command.rfind("plugin:", 0) == 0) {
    // The shell's own commands: only what the capability tables grant.
    const CapabilityGrant* grant =
        env.capabilities ? find_grant(*env.capabilities, inv.window_label, inv.command) : nullptr;
    // A refusal still returns true: the reply is already rejected here, and false would make the
    // shell answer the same call again.
    if (!grant) {
      refuse(inv);
      return true;
    }
    // The updater waits on the network: its commands run as tasks.
    if (auto body = find_updater_command(inv.command)) {
      CommandCall call{inv.window_label, inv.command, std::move(inv.args),
                       env.app.lock(),   env.state,   env.extension_server};
      command_runtime().spawn(run_granted_task(body, std::move(call), inv.reply), inv.command);
      return true;
    }
    auto done = run_shell_command(env.app.lock(), inv.window_label, inv.command, inv.args, *grant);
    if (!done) return false;
    answer(inv.reply, std::move(*done));
    return true;
  }
  // The name is looked up before the window is checked, so an unknown name returns false from any
  // window instead of being refused.
  const CommandEntry* entry = find_command(inv.command);
  if (!entry) return false;
  if (!window_may_call_page_commands(inv.window_label)) {
    refuse(inv);
    return true;
  }
  CommandCall call{inv.window_label, inv.command, std::move(inv.args),
                   env.app.lock(),   env.state,   env.extension_server};
  if (entry->now) {
    answer(inv.reply, entry->now(call));
    return true;
  }
  command_runtime().spawn(run_task_command(entry, std::move(call), inv.reply), inv.command);
  return true;
}

}  // namespace vx::commands
