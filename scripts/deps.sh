#!/usr/bin/env bash
# Installs the system packages the build and the tests need, skipping what is
# already there. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev
  libboost1.81-dev libsodium-dev libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev
  libspdlog-dev libbrotli-dev brotli libcurl4-openssl-dev libsecret-1-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  libxdo-dev libxi-dev libxtst-dev libsdbus-c++-dev libsystemd-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri fonts-dejavu-core
  xvfb xauth dbus dbus-x11 webkit2gtk-driver xdotool ffmpeg chromium libx11-dev
  python3 python3-cryptography python3-dbus python3-gi python3-websockets libzip-dev
  sqlite3 openssl gnome-keyring ca-certificates
  minisign
  librsvg2-bin keepassxc
  nodejs npm
)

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
