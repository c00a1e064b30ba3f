// A small program that updates itself: checks the update host of its
// settings, then downloads, verifies and installs over its own executable,
// as many rounds as asked in one run. The updater tests run a copy of it from
// a temporary folder.
#include <cstdio>
#include <cstdlib>

#include "updater/update_install.hpp"
#include "updater/updater.hpp"

namespace {

// One check and, when something newer is offered, one install; false on a
// failure.
bool update_round(const char* running_version) {
  auto offer = vx::updater::check_for_update(running_version);
  if (!offer) {
    std::printf("error %s\n", offer.error().text.c_str());
    return false;
  }
  if (!offer->has_value()) {
    std::printf("no update\n");
    return true;
  }
  auto installed =
      vx::updater::download_and_install_update(running_version, vx::updater::running_executable());
  if (!installed) {
    std::printf("error %s\n", installed.error().text.c_str());
    return false;
  }
  std::printf("installed %s\n", installed->c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: updater_probe RUNNING_VERSION [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 1;
  if (rounds < 1) {
    std::fprintf(stderr, "ROUNDS must be a whole number from 1\n");
    return 2;
  }
  bool all_ok = true;
  for (int i = 0; i < rounds; ++i) {
    if (!update_round(argv[1])) all_ok = false;
    std::fflush(stdout);
  }
  return all_ok ? 0 : 1;
}
