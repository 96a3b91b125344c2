#!/usr/bin/env bash
# Builds the libFuzzer target of every loader of outside data with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (into build/fuzz), then
# runs each for the given time, a few at once, seeded from the shared corpus,
# fuzz/seeds (targets the corpus has nothing for) and fuzz/regressions. Not
# part of CI.
#
#   bash tools/fuzz.sh [SECONDS] [TARGET...]    (default: 60 s, every target)
#
# JOBS sets the build's parallelism (default 4), FUZZ_PARALLEL how many
# targets run at once (default 3). One input may take STAGE2D_FUZZ_CPU_SECONDS
# of CPU time (default 10; the targets watch it themselves and abort past it,
# naming the hang): a loaded machine stretches the wall time of every input
# alike, so libFuzzer's own limits, which count wall time, are set twelve
# times higher, for an input that waits without working. What a target
# finds (crash-*, leak-*, timeout-*, oom-*, slow-unit-*) is written to
# build/fuzz/findings/TARGET/; the script then ends non-zero. Put a finding,
# once fixed, into fuzz/regressions/TARGET/ so the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_PER_TARGET=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  SECONDS_PER_TARGET=$1
  shift
fi
JOBS=${JOBS:-4}
FUZZ_PARALLEL=${FUZZ_PARALLEL:-3}
export STAGE2D_FUZZ_CPU_SECONDS=${STAGE2D_FUZZ_CPU_SECONDS:-10}
WALL_SECONDS=$((STAGE2D_FUZZ_CPU_SECONDS * 12))
BUILD_DIR=${BUILD_DIR:-build/fuzz}

bash tools/install-deps.sh fuzz

CORPUS=${STAGE2D_CORPUS_DIR:-}
if [ -z "$CORPUS" ]; then
  for candidate in ../shared/corpus ../../shared/corpus; do
    if [ -d "$candidate" ]; then CORPUS=$(cd "$candidate" && pwd); break; fi
  done
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTAGE2D_SANITIZE=ON -DSTAGE2D_FUZZ=ON \
      -DSTAGE2D_BUILD_TESTS=OFF -DSTAGE2D_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target fuzz_targets

# Seed folders of the shared corpus for each target.
seeds_for() {
  case "$1" in
    image) echo png jpeg webp ;;
    pvr) echo pvr ;;
    plist | spritesheet | animation) echo plist ;;
    particle) echo particles ;;
    bmfont) echo fnt ;;
    tmx) echo tmx ;;
    sax | richtext) echo xml ;;
    zip | unzip) echo zip ;;
    sound) echo audio ;;
    *) ;;
  esac
}

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in fuzz/targets/*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions='$ROOT/tests/lsan.supp':print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_target() {
  local target=$1
  local out="$BUILD_DIR/runs/$target"
  mkdir -p "$out/corpus" "$BUILD_DIR/findings/$target"
  local dirs=("$out/corpus")
  [ -d "fuzz/regressions/$target" ] && dirs+=("fuzz/regressions/$target")
  [ -d "fuzz/seeds/$target" ] && dirs+=("fuzz/seeds/$target")
  if [ -n "$CORPUS" ]; then
    for s in $(seeds_for "$target"); do
      [ -d "$CORPUS/$s" ] && dirs+=("$CORPUS/$s")
    done
  fi
  "$BUILD_DIR/fuzz/fuzz_$target" "${dirs[@]}" -max_total_time="$SECONDS_PER_TARGET" \
    -timeout="$WALL_SECONDS" -report_slow_units="$WALL_SECONDS" -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$BUILD_DIR/findings/$target/" >"$out/log" 2>&1 || true
}

echo "fuzzing ${#TARGETS[@]} targets for ${SECONDS_PER_TARGET}s each, $FUZZ_PARALLEL at once"
running=0
for target in "${TARGETS[@]}"; do
  if [ ! -x "$BUILD_DIR/fuzz/fuzz_$target" ]; then
    echo "no target $target" >&2
    exit 2
  fi
  rm -rf "$BUILD_DIR/findings/$target"
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$FUZZ_PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

found=0
printf '%-12s %-8s %12s %10s %8s\n' target result runs exec/s cov
for target in "${TARGETS[@]}"; do
  log="$BUILD_DIR/runs/$target/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  result=clean
  if [ -n "$(ls -A "$BUILD_DIR/findings/$target")" ] || grep -q '^==[0-9]*==ERROR\|^SUMMARY: \|runtime error' "$log"; then
    result=FINDING
    found=1
  elif [ -z "$runs" ]; then
    result=failed
    found=1
  fi
  printf '%-12s %-8s %12s %10s %8s\n' "$target" "$result" "${runs:-?}" "${speed:-?}" "${cov:-?}"
done
if [ "$found" -ne 0 ]; then
  echo "see $BUILD_DIR/runs/TARGET/log and $BUILD_DIR/findings/TARGET/" >&2
  exit 1
fi
