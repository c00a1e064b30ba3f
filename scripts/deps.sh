#!/usr/bin/env bash
# Installs the system packages the build and the program need, skipping what
# is already there; with --test also what the tests, the fuzz programs and the
# benchmarks add. Uses sudo when not run as root.
#   scripts/deps.sh          building and running (scripts/dev run)
#   scripts/deps.sh --test   that, and testing (scripts/dev test, fuzz)
#   --print (after either) lists the packages instead of installing them.
set -euo pipefail

# Building: the compiler and build tools, the libraries' headers, python3 for
# the include check, node and npm for the pages.
BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config git python3
  libboost1.81-dev libsodium-dev libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev
  libspdlog-dev libbrotli-dev libcurl4-openssl-dev libsecret-1-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  libxdo-dev libxi-dev libxtst-dev libsdbus-c++-dev libsystemd-dev libx11-dev libzip-dev
  nodejs npm
)
# Running: WebKit's EGL, a font, the session bus, the system's CA
# certificates, and python3-cryptography for the demo back end.
RUN_PACKAGES=(
  libgl1-mesa-dri fonts-dejavu-core dbus ca-certificates python3-cryptography
)
# Testing: the fuzz compiler, the test and benchmark libraries, the virtual
# display, the WebDriver, and the peers and tools the tests start.
TEST_PACKAGES=(
  clang-14 libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus-x11 webkit2gtk-driver xdotool chromium
  python3-dbus python3-gi python3-websockets
  sqlite3 openssl gnome-keyring minisign brotli ffmpeg librsvg2-bin keepassxc
)

PACKAGES=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}")
print=0
for arg in "$@"; do
  case "$arg" in
    --test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
    --print) print=1 ;;
    *)
      echo "usage: scripts/deps.sh [--test] [--print]" >&2
      exit 2
      ;;
  esac
done
if ((print)); then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# nodejs/npm may come from elsewhere than Debian; a working node on PATH is enough.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
