#!/usr/bin/env bash
# Builds the program in ./build (only the program: the tests and benchmarks
# are scripts/run-tests.sh's) and samples the model's posterior for the
# bundled example data: 4 chains of adaptive NUTS, 1000 warm-up and 1000
# kept draws each, one CSV file per chain.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)" --target pair_demo
OUT_DIR="$BUILD_DIR/example"
mkdir -p "$OUT_DIR"
"$BUILD_DIR/pair_demo" sample num_chains=4 \
  data file=models/pair_demo/example.json \
  output file="$OUT_DIR/draws.csv"
echo
echo "Draws written to:"
for chain in 1 2 3 4; do
  echo "  $OUT_DIR/draws_$chain.csv"
done
