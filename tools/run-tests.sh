#!/usr/bin/env bash
# Installs what is missing, builds the test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The networking suite and
# the standard streams' test run once more under ThreadSanitizer, from a
# build of its own that holds only what they need, made as a step of the main build (a quarter of the
# jobs) and run as one of its tests. The window tests run on a virtual X server (Xvfb)
# started for the run, whatever DISPLAY says. STAGE2D_WERROR=ON makes
# compiler warnings errors (CI sets it). JOBS sets how many compiles and
# tests run at once (default: CMAKE_BUILD_PARALLEL_LEVEL when set, else one a
# core), as for tools/run-sample.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/test}
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-build/tsan}
JOBS=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
TSAN_JOBS=$((JOBS / 4 > 0 ? JOBS / 4 : 1))
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTAGE2D_SANITIZE=ON \
      -DSTAGE2D_BUILD_TESTS=ON -DSTAGE2D_BUILD_BENCH=OFF -DSTAGE2D_WERROR="${STAGE2D_WERROR:-OFF}" \
      -DSTAGE2D_TSAN_BUILD_DIR="$TSAN_BUILD_DIR" -DSTAGE2D_TSAN_JOBS="$TSAN_JOBS"
cmake --build "$BUILD_DIR" --parallel "$JOBS"
# Each source of the unity batches compiled on its own, so that a forgotten
# include cannot hide behind a batch neighbour; only the sources whose digests
# (their texts, headers and flags) tools/sources-alone.verified does not list
# are compiled. Outside CI a passing check adds this build's digests to that
# list, for the commit.
if [ "${CI:-}" = true ]; then record=; else record=--record; fi
python3 tools/check-sources-alone.py "$BUILD_DIR" --jobs "$JOBS" $record

# Each failing case with its CTest entry (a test file, or a Lua script); an
# entry that failed without a failing case (a crash, a leak, a time-out) is
# listed with the last line of its output.
failing_cases() {
  awk '
    /^[0-9]+\/[0-9]+ Test: / { entry = $3; cases = 0; last = ""; next }
    /^\[  FAILED  \] [A-Za-z_]/ {
      line = $0; sub(/^\[  FAILED  \] /, "", line); sub(/ \(.*/, "", line); sub(/, where .*/, "", line)
      print entry ": " line; cases++; next
    }
    /^<end of output>$/ { ended = 1; next }
    /^Output:$/ { ended = 0; next }
    /^Test Failed\./ { if (!cases) print entry ": no failing case; output ends: " last; next }
    !ended && NF && !/^-+$/ { last = $0 }
  ' "$1" | sort -u
}

# The X server of this run: Xvfb picks a free display itself and writes its
# number once it takes connections (-displayfd), so runs side by side never
# meet; it goes when the run ends, and does not reset itself whenever its
# last client leaves (-noreset), which would turn the next test away. Tests
# that kill or lose a server, or need another screen, start servers of their
# own.
XVFB_DIR=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$XVFB_DIR/display" 2>"$XVFB_DIR/log" &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; rm -rf "$XVFB_DIR"' EXIT
for _ in $(seq 300); do
  if grep -q '^[0-9]' "$XVFB_DIR/display" 2>/dev/null || ! kill -0 "$XVFB_PID" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if ! grep -q '^[0-9]' "$XVFB_DIR/display" 2>/dev/null; then
  echo "run-tests.sh: the virtual X server did not start:" >&2
  cat "$XVFB_DIR/log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$XVFB_DIR/display")"

if ! ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS"; then
  echo "Failing test cases:"
  failing_cases "$BUILD_DIR/Testing/Temporary/LastTest.log" || true
  exit 1
fi
