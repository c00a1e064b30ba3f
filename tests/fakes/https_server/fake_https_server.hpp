#pragma once
// https_server.py (beside this file) on 127.0.0.1 for as long as the object
// lives.
#include "support/script_server.hpp"

namespace vx::testing {

class FakeHttpsServer : public ScriptServer {
 public:
  FakeHttpsServer() : ScriptServer("https_server/https_server.py") {}
};

}  // namespace vx::testing
