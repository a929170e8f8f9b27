#!/usr/bin/env bash
# Wall time of single-path and four-path Pathfinder on the pair model at
# D = 10, 100 and 1000, beside the time of `sample` (NUTS, the default
# settings) on the same data when this build has it. Each figure is the
# fastest of three runs of the whole program (start-up, data reading and
# output included).
#
#   scripts/time-pathfinder.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
EXE="$PWD/$BUILD_DIR/pair_demo"
[ -x "$EXE" ] || { echo "no $EXE; build it first" >&2; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# Deterministic, varied data: y_d = sin(0.7 d), prior scales 1 to 3.
write_data() {
  awk -v D="$1" 'BEGIN {
    printf "{\"N\": 1, \"D\": %d", D
    printf ", \"y\": ["; for (d = 0; d < D; d++) printf "%s%.6f", (d ? ", " : ""), sin(0.7 * d); printf "]"
    printf ", \"prior_mean\": ["; for (d = 0; d < D; d++) printf "%s%.6f", (d ? ", " : ""), 0.1 * cos(1.3 * d); printf "]"
    printf ", \"prior_std\": ["; for (d = 0; d < D; d++) printf "%s%.2f", (d ? ", " : ""), 1 + 0.5 * ((d * 7) % 5); printf "]"
    printf ", \"y_std\": ["; for (d = 0; d < D; d++) printf "%s%.2f", (d ? ", " : ""), 0.5 + 0.25 * ((d * 3) % 4); printf "]"
    printf "}\n" }' > "data$1.json"
}

# The fastest of three runs in seconds, or "n/a" when the method fails.
best_of_three() {
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    if ! "$EXE" "$@" > run.log 2>&1; then
      echo "n/a"
      return
    fi
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" \
      'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.3f", best }')
  done
  echo "$best"
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a") print "n/a"; else printf "%.2f", a / b }'
}

printf "%6s  %12s  %12s  %12s  %14s  %14s\n" D "1 path (s)" "4 paths (s)" "sample (s)" "1 path/sample" "4 paths/sample"
for D in 10 100 1000; do
  write_data "$D"
  common="data file=data$D.json random seed=1 output refresh=0 file=out.csv"
  one=$(best_of_three pathfinder num_paths=1 $common)
  four=$(best_of_three pathfinder num_paths=4 $common)
  nuts=$(best_of_three sample $common)
  printf "%6d  %12s  %12s  %12s  %14s  %14s\n" "$D" "$one" "$four" "$nuts" \
    "$(ratio "$one" "$nuts")" "$(ratio "$four" "$nuts")"
done
