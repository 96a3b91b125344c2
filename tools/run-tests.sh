#!/usr/bin/env bash
# Installs what is missing, builds the test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The networking suite runs
# once more under ThreadSanitizer, from a build of its own that holds only
# what that suite needs. STAGE2D_WERROR=ON makes compiler warnings errors (CI
# sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/test}
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-build/tsan}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTAGE2D_SANITIZE=ON \
      -DSTAGE2D_BUILD_TESTS=ON -DSTAGE2D_BUILD_BENCH=OFF -DSTAGE2D_WERROR="${STAGE2D_WERROR:-OFF}"
cmake --build "$BUILD_DIR" --parallel "$JOBS"

cmake -S . -B "$TSAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTAGE2D_TSAN=ON \
      -DSTAGE2D_BUILD_TESTS=ON -DSTAGE2D_BUILD_BENCH=OFF -DSTAGE2D_WERROR="${STAGE2D_WERROR:-OFF}"
cmake --build "$TSAN_BUILD_DIR" --parallel "$JOBS" --target net_tests
ctest --test-dir "$TSAN_BUILD_DIR" --output-on-failure -R '^net_tests$'

if ! ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS"; then
  echo "Failing test cases:"
  grep -h '^\[  FAILED  \] [A-Za-z_]' "$BUILD_DIR/Testing/Temporary/LastTest.log" |
    sed -e 's/ (.*//' -e 's/, where .*//' | sort -u || true
  exit 1
fi
