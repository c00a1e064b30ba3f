#include "commands/page_contract.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/command_table.hpp"

namespace vx::commands {
namespace {

const char* const kHeader =
    "// The pages' command contract, written from the native command table and\n"
    "// the capability grants by vx_command_contract. Do not edit: after a change\n"
    "// to either, run `cmake --build --preset asan --target command-contract`.\n"
    "// A test fails while this file and the native tables differ.\n";

std::string members(const std::vector<ArgShape>& shapes, const std::string& indent) {
  std::string out;
  for (const auto& s : shapes) {
    out += indent + s.key + (s.optional ? "?: " : ": ") + s.type + ";\n";
  }
  return out;
}

std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

struct Named {
  std::string name;
  std::vector<std::string> windows;
};

// Each granted shell command with every window some grant names, in the
// order the grants name them.
std::vector<Named> shell_commands(const CapabilityTable& grants) {
  std::vector<Named> out;
  for (const auto& [name, list] : grants) {
    Named n{name, {}};
    for (const auto& g : list) {
      for (const auto& w : g.windows) {
        if (std::find(n.windows.begin(), n.windows.end(), w) == n.windows.end())
          n.windows.push_back(w);
      }
    }
    out.push_back(std::move(n));
  }
  return out;
}

std::string window_list(const std::vector<std::string>& windows) {
  std::string out = "[";
  for (std::size_t i = 0; i < windows.size(); ++i) out += (i ? ", " : "") + quoted(windows[i]);
  return out + "]";
}

}  // namespace

std::string page_contract_text(const CapabilityTable& grants) {
  RecordShapes records;
  std::vector<std::pair<std::string, std::vector<ArgShape>>> pages;
  for (const auto& entry : command_table()) pages.emplace_back(entry.name, entry.args(records));
  const auto shells = shell_commands(grants);

  std::string out = kHeader;
  out += "\n// The records the program's commands read, field by field (a field marked\n"
         "// with ? may be left out).\n";
  for (const auto& [name, fields] : records) {
    out += "export interface " + name + " {\n" + members(fields, "  ") + "}\n";
  }

  out += "\n// The program's own commands, each with the arguments it reads.\n"
         "export interface PageCommandArgs {\n";
  for (const auto& [name, args] : pages) {
    out += "  " + name + ": ";
    out += args.empty() ? "Record<string, never>;\n" : "{\n" + members(args, "    ") + "  };\n";
  }
  out += "}\nexport type PageCommand = keyof PageCommandArgs;\n";

  out += "\n// The shell's own commands that a capability grants to some window; their\n"
         "// arguments are read by each command itself.\n"
         "export type ShellCommand =\n";
  for (const auto& s : shells) out += "  | " + quoted(s.name) + "\n";
  out += ";\n\nexport type CommandName = PageCommand | ShellCommand;\n";

  out += "\n// A command call: the name picks the arguments; the answer's type is the\n"
         "// caller's to give.\n"
         "export interface InvokeCommand {\n";
  for (const auto& [name, args] : pages) {
    out += "  <T = unknown>(cmd: " + quoted(name) + ", args" +
           (args.empty() ? "?" : "") + ": PageCommandArgs[" + quoted(name) + "]): Promise<T>;\n";
  }
  out += "  <T = unknown>(cmd: ShellCommand, args?: Record<string, unknown>): Promise<T>;\n}\n";

  out += "\n// The windows that may call each command (any other is refused).\n"
         "export const commandWindows = {\n";
  std::vector<std::string> lines;
  for (const auto& [name, args] : pages)
    lines.push_back("  " + quoted(name) + ": " + window_list(page_command_windows()));
  for (const auto& s : shells) lines.push_back("  " + quoted(s.name) + ": " + window_list(s.windows));
  for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  out += "} as const;\n";
  return out;
}

}  // namespace vx::commands
