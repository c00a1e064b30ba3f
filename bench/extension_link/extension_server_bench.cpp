// The extension server alone, for the load figures: listens on the first
// free port of a range (argument: first last), prints "port <n>" and serves
// until its standard input closes. Standard-error texts of the connections
// are the server's own; redirect them when measuring.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "base/runtime/runtime.hpp"
#include "extension_link/server/extension_link.hpp"

int main(int argc, char** argv) {
  vx::extension_link::ServerOptions options;
  if (argc >= 3) {
    options.first_port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    options.last_port = static_cast<std::uint16_t>(std::atoi(argv[2]));
  }
  options.handshake_timeout = std::chrono::milliseconds(1000);
  vx::Runtime runtime(0, 2);
  auto link = std::make_shared<vx::extension_link::ExtensionLink>(runtime.executor(), options,
                                                                  vx::extension_link::LinkEnv{});
  if (!runtime.block_on(link->init())) {
    std::cerr << "no free port\n";
    return 1;
  }
  runtime.spawn(link->run(), "WebSocketServer run");
  std::cout << "port " << link->port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "status")
      std::cout << "registered " << link->clients().size() << " live " << link->live_connections()
                << std::endl;
  }
  link->stop();
  runtime.shutdown();
  return 0;
}
