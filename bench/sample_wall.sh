#!/usr/bin/env bash
# Wall time of `pair_demo sample` with its defaults (adaptive NUTS, diagonal
# metric, 1000 warm-up and 1000 kept draws, one chain, CSV written) on the
# pair model at D = 10, 100 and 1000, with the data of bench_sample_nuts,
# which reports the leapfrog counts and effective sample sizes of the same
# runs. Usage: bench/sample_wall.sh [build-dir]
set -euo pipefail
exe="$(cd "${1:-build}" && pwd)/pair_demo"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '%6s %10s\n' D "wall (s)"
for d in 10 100 1000; do
  python3 - "$d" > "pair_$d.json" <<'PY'
import json, math, sys
d = int(sys.argv[1])
print(json.dumps({
    "N": 1, "D": d,
    "y": [math.sin(0.7 * i) for i in range(d)],
    "prior_mean": [0.1 * math.cos(1.3 * i) for i in range(d)],
    "prior_std": [1.0 + 0.5 * ((i * 7) % 5) for i in range(d)],
    "y_std": [0.5 + 0.25 * ((i * 3) % 4) for i in range(d)],
}))
PY
  best=""
  for rep in 1 2 3; do
    start=$(date +%s.%N)
    "$exe" sample data file="pair_$d.json" random seed=1234 \
        output file="out_$d.csv" refresh=0 > /dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%6d %10.3f\n' "$d" "$best"
done
