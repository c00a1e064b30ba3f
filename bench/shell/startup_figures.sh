#!/usr/bin/env bash
# Exec to the login page interactive, fresh and later starts, beside
# KeePassXC's first window, with and without a private Secret Service.
# Run by hand from the source tree, after building the release folder and the
# WebDriver tests' packages:
#   cmake --preset bench && cmake --build build/bench -j 8 --target vormilex-desktop
#   (cd tests/webdriver && npm ci)
#   bench/shell/startup_figures.sh [build folder] [--runs N] [--kinds A,B] [--cpus LIST] [--shots DIR]
# Without a display it starts one (xvfb-run, 1280x800); each session kind
# gets its own private session bus from the script.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build/bench}"
shift || true
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$@"
fi
pin=()
args=()
while [[ $# -gt 0 ]]; do
  if [[ "$1" == --cpus ]]; then pin=(taskset -c "$2"); shift 2; else args+=("$1"); shift; fi
done
exec "${pin[@]}" node "$here/startup_figures.mjs" --build "$build" "${args[@]}"
