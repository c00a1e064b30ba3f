#!/usr/bin/env bash
# scripts/deps.sh: building and running need only their own packages, and the
# tools of the tests come only with --test. Checked against this machine's
# installed packages: each library the build finds through pkg-config, and
# each tool a test starts, is traced to the Debian package that holds it.
set -uo pipefail
cd "$(dirname "$0")/../.."
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run_list=$(scripts/deps.sh --print) || { echo "FAIL: scripts/deps.sh --print"; exit 1; }
test_list=$(scripts/deps.sh --test --print) || { echo "FAIL: scripts/deps.sh --test --print"; exit 1; }
in_list() { grep -qx "$1" <<<"$2"; }

# The package that holds a file, or nothing when no Debian package does.
owner() { dpkg -S "$(readlink -f "$1")" 2>/dev/null | head -1 | cut -d: -f1; }

# Every pkg-config module of the build.
modules=$(grep -ho 'IMPORTED_TARGET [^)]*' cmake/VxDependencies.cmake src/CMakeLists.txt |
  sed 's/IMPORTED_TARGET //' | tr ' ' '\n' | sort -u)
for m in $modules; do
  dir=$(pkg-config --variable=pcfiledir "$m" 2>/dev/null) || { fail "pkg-config module $m is not installed"; continue; }
  pkg=$(owner "$dir/$m.pc")
  [[ -z "$pkg" ]] && continue
  in_list "$pkg" "$run_list" || fail "the build needs $m ($pkg), which scripts/deps.sh leaves to --test"
done

# The pages' build tools, when they come from Debian.
for tool in node npm; do
  path=$(command -v "$tool") || continue
  pkg=$(owner "$path")
  [[ -z "$pkg" ]] && continue
  in_list "$pkg" "$run_list" || fail "the pages' build needs $tool ($pkg)"
done

# Tools only the tests, fuzz programs and benchmarks start.
for tool in Xvfb chromium keepassxc ffmpeg WebKitWebDriver clang++-14 xdotool gnome-keyring-daemon minisign; do
  path=$(command -v "$tool") || { fail "$tool is not installed (scripts/deps.sh --test installs it)"; continue; }
  pkg=$(owner "$path")
  [[ -z "$pkg" ]] && { fail "no Debian package holds $tool"; continue; }
  in_list "$pkg" "$run_list" && fail "$tool ($pkg) is installed for building and running too"
  in_list "$pkg" "$test_list" || fail "$tool ($pkg) is missing from the --test list"
done

if ((failures)); then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "deps lists: building and running apart from testing"
