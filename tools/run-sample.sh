#!/usr/bin/env bash
# Installs what is missing, builds the client optimised and runs it on the
# bundled sample game, headless, writing the last frame to screenshot.png.
# Extra arguments go to the client (for example --frames 120).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSTAGE2D_BUILD_TESTS=OFF -DSTAGE2D_BUILD_BENCH=ON -DSTAGE2D_WERROR="${STAGE2D_WERROR:-OFF}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target sample
"$BUILD_DIR/samples/sample" --screenshot screenshot.png "$@" samples
