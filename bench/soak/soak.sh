#!/usr/bin/env bash
# Soak run of the release build beside nothing else: see soak.mjs.
#   bench/soak/soak.sh [build folder] [--minutes 10] [--rate 50]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build/release}"
shift || true
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session --config-file="$here/../../tests/session-bus.conf" -- "$0" "$build" "$@"
fi
exec node "$here/soak.mjs" --app "$build/app/vormilex-desktop" --driver "$(command -v WebKitWebDriver)" "$@"
