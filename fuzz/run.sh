#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a given time.
#   fuzz/run.sh SECONDS [TARGET...]
# TARGET is one of json_data, dump, vela_csv, arguments (default: all).
# Environment: BUILD_DIR (default build-fuzz), WORK_DIR (default
# BUILD_DIR/work: the growing corpora and any crashing inputs), PARALLEL=1
# to run the targets at the same time instead of one after the other, SEED
# for libFuzzer's seed (default 0: a new one each run).
# Each target starts from its seed corpus under fuzz/corpus, which is never
# written to. Prints the number of inputs each target ran; exits non-zero
# when a target found a crash, a leak, a time-out or a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:?usage: fuzz/run.sh SECONDS [TARGET...]}"
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(json_data dump vela_csv arguments)
fi
build="${BUILD_DIR:-build-fuzz}"
work="${WORK_DIR:-$build/work}"

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" >/dev/null
cmake --build "$build" -j4 >/dev/null

run_one() {
  local t="$1"
  local corpus="$work/$t/corpus"
  local artifacts="$work/$t/artifacts/"
  mkdir -p "$corpus" "$artifacts"
  # -timeout: a single input taking 10 s is a hang; -rss_limit_mb: far above
  # what any reader needs for inputs of -max_len bytes.
  "$build/fuzz_$t" "$corpus" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -seed="${SEED:-0}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts" \
    >"$work/$t/log" 2>&1
}

mkdir -p "$work"
declare -A status
if [ "${PARALLEL:-0}" = 1 ]; then
  declare -A pids
  for t in "${targets[@]}"; do
    run_one "$t" &
    pids[$t]=$!
  done
  for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then status[$t]=0; else status[$t]=$?; fi
  done
else
  for t in "${targets[@]}"; do
    if run_one "$t"; then status[$t]=0; else status[$t]=$?; fi
  done
fi

failed=0
for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log" \
         | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$t/log" | tail -1 || true)
  if [ "${status[$t]}" = 0 ]; then
    echo "fuzz_$t: ${seconds} s, ${runs:-?} inputs, ${cov:-cov: ?}, clean"
  else
    failed=1
    echo "fuzz_$t: FAILED (status ${status[$t]}); see $work/$t/log and" \
         "$work/$t/artifacts"
    grep -m1 -A8 'ERROR\|==[0-9]*==\|deadly signal\|timeout' "$work/$t/log" || true
  fi
done
exit "$failed"
