#!/usr/bin/env bash
# The instructions one scroll of the list benchmark (BM_TableViewScroll)
# takes, counted by valgrind's callgrind inside the scroll alone: the same on
# a busy machine as on a quiet one, so two builds compare run against run.
#
#   bench/extensions/GUI/CCScrollView/scroll_instructions.sh BENCH [BENCH...]
#
# Each BENCH is an extensions_bench (build/release/bench/extensions_bench,
# or one built from another commit); one line each: the binary, the scrolls
# counted and the instructions a scroll.
set -euo pipefail
if (($# == 0)); then
  echo "usage: $0 EXTENSIONS_BENCH..." >&2
  exit 2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for bench in "$@"; do
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" --toggle-collect='*scrollListOnce*' \
    --compress-strings=no --compress-pos=no "$bench" --benchmark_filter='^BM_TableViewScroll$' \
    --benchmark_min_time=0.5 >"$out/run.log" 2>&1
  # the calls of the scroll (listed under its callers), and the instructions
  # counted inside it
  scrolls=$(awk '/^cfn=.*scrollListOnce/ { want = 1; next }
                 want && /^calls=/ { split($1, c, "="); n += c[2] }
                 { want = 0 }
                 END { print n + 0 }' "$out/callgrind.out")
  instructions=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out/callgrind.out")
  if ((scrolls == 0)); then
    echo "$bench: no scroll counted" >&2
    cat "$out/run.log" >&2
    exit 1
  fi
  echo "$bench: $scrolls scrolls, $((instructions / scrolls)) instructions a scroll"
done
