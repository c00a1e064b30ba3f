// A small program that updates itself: checks the update host of its
// settings, then downloads, verifies and installs over its own executable.
// The updater tests run a copy of it from a temporary folder.
#include <cstdio>

#include "updater/update_install.hpp"
#include "updater/updater.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: updater_probe RUNNING_VERSION\n");
    return 2;
  }
  auto offer = vx::updater::check_for_update(argv[1]);
  if (!offer) {
    std::printf("error %s\n", offer.error().text.c_str());
    return 1;
  }
  if (!offer->has_value()) {
    std::printf("no update\n");
    return 0;
  }
  auto installed =
      vx::updater::download_and_install_update(argv[1], vx::updater::running_executable());
  if (!installed) {
    std::printf("error %s\n", installed.error().text.c_str());
    return 1;
  }
  std::printf("installed %s\n", installed->c_str());
  return 0;
}
