#!/usr/bin/env bash
# Wall time of `pair_demo variational` for both families on pair-model data
# of D = 10, 100 and 1000 coordinates, with the method's defaults and a fixed
# seed. Prints one line per run: family, D, the iterations the ascent ran,
# how it stopped, and the wall seconds (the best of REPEATS runs).
#
#   BUILD_DIR=build REPEATS=3 bash scripts/time-variational.sh [D ...]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
REPEATS="${REPEATS:-3}"
EXE="$(pwd)/$BUILD_DIR/pair_demo"
[ -x "$EXE" ] || { echo "no $EXE: build the pair_demo target first" >&2; exit 1; }
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(10 100 1000)

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Deterministic, varied data: the posterior scales differ by coordinate.
write_data() {
  awk -v d="$1" 'BEGIN {
    printf "{\"N\": 1, \"D\": %d", d
    split("y prior_mean prior_std y_std", key, " ")
    for (k = 1; k <= 4; k++) {
      printf ", \"%s\": [", key[k]
      for (i = 0; i < d; i++) {
        if (k == 1) v = sin(0.7 * i)
        if (k == 2) v = 0.1 * cos(1.3 * i)
        if (k == 3) v = 1.0 + 0.5 * ((i * 7) % 5)
        if (k == 4) v = 0.5 + 0.25 * ((i * 3) % 4)
        printf "%s%.17g", (i ? ", " : ""), v
      }
      printf "]"
    }
    print "}"
  }' > "$2"
}

printf "%-10s %6s %7s %-10s %10s\n" family D iters stopped seconds
for d in "${SIZES[@]}"; do
  write_data "$d" "$WORK/pair_$d.json"
  for family in meanfield fullrank; do
    best=""
    for _ in $(seq "$REPEATS"); do
      start=$(date +%s.%N)
      (cd "$WORK" && "$EXE" variational algorithm="$family" \
          data file="pair_$d.json" random seed=12345 \
          output file="fit.csv" > log.txt 2>&1)
      end=$(date +%s.%N)
      t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
      if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
        best="$t"
      fi
    done
    iters=$(awk '/^ +[0-9]+ +-?[0-9]/ { last = $1 } END { print last }' "$WORK/log.txt")
    if grep -q "CONVERGED" "$WORK/log.txt"; then stopped=converged;
    else stopped=max_iter; fi
    printf "%-10s %6d %7s %-10s %10s\n" "$family" "$d" "$iters" "$stopped" "$best"
  done
done
