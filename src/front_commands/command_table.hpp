#pragma once
// The 60 page commands: names, argument keys and kinds in reading order,
// whether they answer at once or as a task, and their bodies.
#include <string>
#include <string_view>
#include <vector>

#include "front_commands/command_call.hpp"
#include "utils/runtime/runtime.hpp"

namespace vx::commands {

enum class ArgKind { Text, OptionalText, TextList, Boolean, Record };

// Reads a record argument from the call's arguments; gives the whole
// rejection text on failure.
using RecordReader = Result<Unit, std::string> (*)(const nlohmann::json& args);

struct ArgEntry {
  const char* key;
  ArgKind kind;
  RecordReader reader = nullptr;  // Record only
};

using NowBody = CommandAnswer (*)(CommandCall& call);
using TaskBody = Task<CommandAnswer> (*)(CommandCall call);

struct CommandEntry {
  const char* name;
  std::vector<ArgEntry> args;
  NowBody now = nullptr;    // answered at once on the calling thread
  TaskBody task = nullptr;  // started as its own task
  bool built = true;        // false: answers that it is not in this build
};

const std::vector<CommandEntry>& command_table();
// Exact, case-sensitive match of the whole name.
const CommandEntry* find_command(std::string_view name);

// Reads the arguments in table order; the first failure is the argument-error
// text the call is rejected with.
Result<Unit, std::string> check_args(const CommandEntry& entry, const nlohmann::json& args);

// The answer of a command whose subsystem is not in this build.
nlohmann::json not_available_answer();

}  // namespace vx::commands
