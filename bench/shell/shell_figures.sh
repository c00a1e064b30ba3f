#!/usr/bin/env bash
# Measures the shell's figures beside a bare WebKitGTK program in one run.
# Run by hand from the source tree, after building the release folder:
#   cmake -S . -B build-accept-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=ON
#   cmake --build build-accept-rel --target vormilex-desktop shell_bench bare_webkit
#   bench/shell/shell_figures.sh [build folder] [--runs N] [--idle S]
# Without a display it starts one (xvfb-run) and a session bus.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build-accept-rel}"
shift || true
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session --config-file="$here/../../tests/session-bus.conf" -- "$0" "$build" "$@"
fi
exec node "$here/shell_figures.mjs" --build "$build" "$@"
