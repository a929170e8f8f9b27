#!/usr/bin/env bash
# Builds the program in ./build and runs it on the bundled example data.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)"
if [ -x "$BUILD_DIR/pair_demo" ]; then
  "$BUILD_DIR/pair_demo" diagnose data file=models/pair_demo/example.json
else
  # The driver is not built yet: run the test suite's example instead.
  ctest --test-dir "$BUILD_DIR" --output-on-failure
fi
