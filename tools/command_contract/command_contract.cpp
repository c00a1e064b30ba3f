// Writes the pages' command contract from the native tables, or checks that
// a file holds exactly what they give now:
//   vx_command_contract --write <file>
//   vx_command_contract --check <file>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "config/capabilities.hpp"
#include "commands/page_contract.hpp"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "--write" && std::string(argv[1]) != "--check")) {
    std::cerr << "usage: vx_command_contract --write|--check <file>\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  // The update host shapes only a grant's scope, which the contract leaves out.
  const std::string text =
      vx::commands::page_contract_text(vx::build_capability_table("https://update.invalid"));
  if (mode == "--write") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream held;
  held << in.rdbuf();
  if (!in || held.str() != text) {
    std::cerr << path << " differs from the native command table and grants; run\n"
              << "  cmake --build --preset asan --target command-contract\n"
              << "and commit the file. What the tables give now:\n"
              << text;
    return 1;
  }
  return 0;
}
