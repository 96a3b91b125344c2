#!/usr/bin/env bash
# Installs what is missing and configures the build (both only when the
# build folder is new or was configured otherwise), builds the client and
# the sample's game server optimised and runs the client headless on a game
# folder, writing the last frame to screenshot.png in the current folder:
#
#   tools/run-sample.sh [GAME_FOLDER] [client options]
#
# Without a game folder it runs the bundled sample game (samples/), for which
# it starts the sample's game server on 127.0.0.1 and stops it afterwards
# (with STAGE2D_SAMPLE_SERVER=host:port set, the game talks to that server
# and none is started).
#
# The other arguments go to the client (for example --frames 120 or
# --window); the game folder and --screenshot are taken relative to the
# current folder. Without --frames or --window the game runs on the system
# clock for SAMPLE_SECONDS (default 5) and is then ended as SIGTERM ends it.
# JOBS sets how many compiles run at once (default: CMAKE_BUILD_PARALLEL_LEVEL
# when set, else one a core), as for tools/run-tests.sh.
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")/.."
root=$PWD

# The caller's relative paths, made absolute before they reach the client,
# which runs from the repository.
absolute() {
  if [[ -z "$1" || "$1" == /* ]]; then
    printf '%s' "$1"
  else
    printf '%s/%s' "$caller_dir" "$1"
  fi
}

game=
screenshot=$caller_dir/screenshot.png
client_args=()
extra_args=()
timed_run=1
windowed=
options_ended=
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  arg=${args[i]}
  if [[ -z "$options_ended" ]]; then
    case "$arg" in
      --) options_ended=1; continue ;;
      --screenshot)
        if ((i + 1 < ${#args[@]})); then
          i=$((i + 1))
          screenshot=$(absolute "${args[i]}")
        else
          client_args+=("$arg")
        fi
        continue ;;
      --screenshot=*) screenshot=$(absolute "${arg#--screenshot=}"); continue ;;
      --frames|--open-url|--set)
        client_args+=("$arg")
        [[ "$arg" == --frames ]] && timed_run=
        if ((i + 1 < ${#args[@]})); then
          i=$((i + 1))
          client_args+=("${args[i]}")
        fi
        continue ;;
      --frames=*) timed_run=; client_args+=("$arg"); continue ;;
      --window) timed_run=; windowed=1; client_args+=("$arg"); continue ;;
      -*) client_args+=("$arg"); continue ;;
    esac
  fi
  if [[ -z "$game" ]]; then
    game=$(absolute "$arg")
  else
    extra_args+=("$arg")   # the client names it as one argument too many
  fi
done
if [[ -z "$game" ]]; then
  game=$root/samples
fi

BUILD_DIR=${BUILD_DIR:-build/release}
werror=${STAGE2D_WERROR:-OFF}

# A value of the build folder's CMake cache, empty when it is not there.
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt" 2>/dev/null | head -n 1
}

# The build folder is configured (with the dependencies installed first)
# only when it is new or was configured for something else: configuring
# takes seconds, and a configured folder re-runs CMake by itself when a
# CMake file changed.
if [[ ! -f "$BUILD_DIR/build.ninja" \
      || "$(cached CMAKE_HOME_DIRECTORY)" != "$(pwd -P)" \
      || "$(cached CMAKE_GENERATOR)" != Ninja \
      || "$(cached CMAKE_BUILD_TYPE)" != Release \
      || "$(cached STAGE2D_BUILD_TESTS)" != OFF \
      || "$(cached STAGE2D_BUILD_BENCH)" != ON \
      || "$(cached STAGE2D_WERROR)" != "$werror" ]]; then
  bash tools/install-deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSTAGE2D_BUILD_TESTS=OFF -DSTAGE2D_BUILD_BENCH=ON -DSTAGE2D_WERROR="$werror"
fi
JOBS=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target client sample_server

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

if [[ "$(realpath -m "$game")" == "$root/samples" && -z "${STAGE2D_SAMPLE_SERVER:-}" ]]; then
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

# A run of --frames N ends by itself; should it not, it is ended after
# SAMPLE_TIMEOUT seconds (default 600). A window stays until its player
# closes it. The client is never killed after the SIGTERM: it ends by
# itself once the game's exit function has saved (its own watchdog ends a
# client that cannot move), and a kill by the clock could land in the
# middle of a game's save on a busy machine.
timed=()
if [[ -n "$timed_run" ]]; then
  timed=(timeout --foreground --preserve-status -s TERM "${SAMPLE_SECONDS:-5}")
elif [[ -z "$windowed" ]]; then
  timed=(timeout --foreground --preserve-status -s TERM "${SAMPLE_TIMEOUT:-600}")
fi
status=0
"${timed[@]}" "$BUILD_DIR/Game/client" --screenshot "$screenshot" "${client_args[@]}" -- "$game" "${extra_args[@]}" || status=$?
exit "$status"
