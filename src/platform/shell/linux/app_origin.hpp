// Whether an address is one of our own pages: the one test that decides which
// pages may call commands, hear events and load from the asset store.
#pragma once

#include <string_view>

namespace vx::shell::linux_shell {

// True for "vormilex://localhost/…"; false for anything else or no address.
bool is_app_origin(const char* uri);
bool is_app_origin(std::string_view uri);

}  // namespace vx::shell::linux_shell
