#!/usr/bin/env bash
# Installs what is missing, builds the client and the sample's game server
# optimised, starts the server on 127.0.0.1 and runs the client on the
# bundled sample game (samples/), headless, writing the last frame to
# screenshot.png; then stops the server.
#
# Extra arguments go to the client (for example --frames 120 or --window).
# Without --frames or --window the game runs on the system clock for
# SAMPLE_SECONDS (default 5) and is then ended as SIGTERM ends it. With
# STAGE2D_SAMPLE_SERVER=host:port set, the game talks to that server and
# none is started.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSTAGE2D_BUILD_TESTS=OFF -DSTAGE2D_BUILD_BENCH=ON -DSTAGE2D_WERROR="${STAGE2D_WERROR:-OFF}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target client sample_server

# Ends a process of this script: SIGTERM, up to five seconds to go, then
# SIGKILL. Never waits for ever.
stop_process() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  local deadline=$((SECONDS + 5))
  while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "run-sample: process $pid did not end on SIGTERM; killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

server_pid=
server_log=
stop_server() {
  if [[ -n "$server_pid" ]]; then
    stop_process "$server_pid"
    server_pid=
  fi
  if [[ -n "$server_log" ]]; then
    rm -f "$server_log"
  fi
}
trap stop_server EXIT

if [[ -z "${STAGE2D_SAMPLE_SERVER:-}" ]]; then
  server_log=$(mktemp)
  "$BUILD_DIR/samples/sample_server" --port 0 >"$server_log" 2>&1 &
  server_pid=$!
  port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^sample_server: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$server_log")
    if [[ -n "$port" ]] || ! kill -0 "$server_pid" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  if [[ -z "$port" ]]; then
    cat "$server_log" >&2
    echo "run-sample: the sample's game server did not start" >&2
    exit 1
  fi
  export STAGE2D_SAMPLE_SERVER="127.0.0.1:$port"
  echo "run-sample: the sample's game server listens on $STAGE2D_SAMPLE_SERVER"
fi

# A client that does not end on SIGTERM is killed five seconds later. A run
# of --frames N ends by itself; should it not, it is ended after
# SAMPLE_TIMEOUT seconds (default 600). A window stays until its player
# closes it.
timed=(timeout --foreground --preserve-status -k 5 -s TERM "${SAMPLE_SECONDS:-5}")
for arg in "$@"; do
  case "$arg" in
    --frames|--frames=*) timed=(timeout --foreground --preserve-status -k 5 -s TERM "${SAMPLE_TIMEOUT:-600}") ;;
  esac
done
for arg in "$@"; do
  case "$arg" in
    --window) timed=() ;;
  esac
done
status=0
"${timed[@]}" "$BUILD_DIR/Game/client" --screenshot screenshot.png "$@" samples || status=$?
exit "$status"
