#!/usr/bin/env bash
# Load figures of the extension server on loopback: 50 clients each connect
# 1,000 times (clean closes, resets and abandoned handshakes in turn).
# Reports connections per second and the server's resident memory before and
# after. Run by hand from the source tree on a build without sanitizers:
#   cmake --preset bench && cmake --build --preset bench --target extension_server_bench
#   bench/extension_link/extension_link_load.sh [build folder] [clients] [rounds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build/bench}"
clients="${2:-50}"
rounds="${3:-1000}"
server="$build/bench/extension_link/extension_server_bench"
client="$here/../../tests/fakes/extension/raw_ws_client.py"
[[ -x "$server" ]] || { echo "build $server first" >&2; exit 1; }

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
fds() { ls "/proc/$1/fd" | wc -l; }

coproc SERVER { exec "$server" 27001 27050 2>/dev/null; }
# Its log records come first on standard output; the port line follows them.
port=""
while read -r word value <&"${SERVER[0]}"; do
  if [[ "$word" == port ]]; then port=$value; break; fi
done
[[ -n "$port" ]] || { echo "server did not start" >&2; exit 1; }
pid=$SERVER_PID
# One warm-up connection, so the figures leave out first-use allocations.
/usr/bin/python3 "$client" handshake --port "$port" >/dev/null
sleep 0.5
rss_before=$(rss_kib "$pid"); fds_before=$(fds "$pid")
result=$(/usr/bin/python3 "$client" load --port "$port" --clients "$clients" --rounds "$rounds")
sleep 2
rss_after=$(rss_kib "$pid"); fds_after=$(fds "$pid")
echo status >&"${SERVER[1]}"
status=""
while read -r line <&"${SERVER[0]}"; do
  if [[ "$line" == registered* ]]; then status=$line; break; fi
done
exec {SERVER[1]}>&-
wait "$pid" || true
echo "load:        $result"
echo "rss KiB:     before $rss_before, after $rss_after"
echo "descriptors: before $fds_before, after $fds_after"
echo "server:      $status"
