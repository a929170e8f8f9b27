#!/usr/bin/env bash
# Runs every method with fixed seeds and keeps each run's files, console
# text and exit status, so that two builds can be compared byte for byte:
#
#   scripts/fixed-seed-runs.sh run BINARY DIR     # DIR must not exist
#   scripts/fixed-seed-runs.sh compare DIR1 DIR2  # exit 1 on any difference
#
# The comparison ignores what differs from run to run of one binary: dates
# and the run times (seconds) of timing lines.
set -euo pipefail

write_data() {
  cat > "$1/example.json" <<'JSON'
{"N": 2, "D": 2, "y": [1.0, -0.5], "prior_mean": [0.0, 1.0],
 "prior_std": [2.0, 0.5], "y_std": [1.0, 1.0]}
JSON
  cat > "$1/wide.json" <<'JSON'
{"N": 6, "D": 6, "y": [0.3, -120.0, 0.002, 5.5, -0.7, 40.0],
 "prior_mean": [0.0, -100.0, 0.0, 5.0, 1.0, 30.0],
 "prior_std": [1.0, 50.0, 0.01, 2.0, 0.5, 100.0],
 "y_std": [0.5, 20.0, 0.005, 1.0, 3.0, 10.0]}
JSON
  cat > "$1/metric2.json" <<'JSON'
{"inv_metric": [0.5, 0.2]}
JSON
  cat > "$1/dense2.json" <<'JSON'
{"inv_metric": [[0.5, 0.1], [0.1, 0.2]]}
JSON
  cat > "$1/theta.json" <<'JSON'
{"theta": [0.3, 0.4]}
JSON
  cat > "$1/params_r.json" <<'JSON'
{"params_r": [[0.3, 0.4], [-1, 2]]}
JSON
}

# name|arguments; each run starts in a folder of its own holding the data.
cases() {
  local d="data file=example.json" w="data file=wide.json"
  local s="num_samples=200 num_warmup=200"
  cat <<CASES
nuts_diag|sample $s $d random seed=11 output file=o.csv diagnostic_file=g.csv
nuts_diag_wide|sample $s $w random seed=12 output file=o.csv
nuts_diag_save|sample $s adapt save_metric=1 $d random seed=13 output file=o.csv save_velacli_config=1
nuts_dense|sample $s algorithm=hmc metric=dense_e $w random seed=14 output file=o.csv diagnostic_file=g.csv
nuts_unit|sample $s algorithm=hmc metric=unit_e $d random seed=15 output file=o.csv
nuts_diag_noadapt|sample $s adapt engaged=0 algorithm=hmc metric_file=metric2.json $d random seed=16 output file=o.csv
nuts_dense_noadapt|sample $s adapt engaged=0 algorithm=hmc metric=dense_e metric_file=dense2.json $d random seed=17 output file=o.csv
nuts_unit_noadapt|sample $s adapt engaged=0 algorithm=hmc metric=unit_e stepsize=0.7 $d random seed=18 output file=o.csv
nuts_dense_file|sample $s algorithm=hmc metric=dense_e metric_file=dense2.json $d random seed=19 output file=o.csv
nuts_chains|sample $s num_chains=4 adapt save_metric=1 $w random seed=20 output file=o.csv diagnostic_file=g.csv
nuts_chains_noadapt|sample $s num_chains=3 adapt engaged=0 $d random seed=21 output file=o.csv
nuts_chains_dense|sample $s num_chains=2 algorithm=hmc metric=dense_e $d random seed=22 output file=o.csv
nuts_chains_unit|sample $s num_chains=2 algorithm=hmc metric=unit_e $d random seed=23 output file=o.csv
nuts_thin_warmup|sample $s save_warmup=1 thin=3 $d random seed=24 output file=o.csv sig_figs=9 refresh=7
nuts_depth|sample $s algorithm=hmc engine=nuts max_depth=2 stepsize_jitter=0.5 $w random seed=25 output file=o.csv
nuts_init_file|sample $s $d init=theta.json random seed=26 output file=o.csv
nuts_init_radius|sample $s $d init=0.5 id=7 random seed=27 output file=o.csv
static_diag|sample $s algorithm=hmc engine=static $d random seed=31 output file=o.csv diagnostic_file=g.csv
static_dense|sample $s algorithm=hmc engine=static int_time=2 metric=dense_e $w random seed=32 output file=o.csv
static_unit|sample $s algorithm=hmc engine=static metric=unit_e $d random seed=33 output file=o.csv
static_diag_noadapt|sample $s adapt engaged=0 algorithm=hmc engine=static metric_file=metric2.json $d random seed=34 output file=o.csv
static_dense_noadapt|sample $s adapt engaged=0 algorithm=hmc engine=static metric=dense_e $d random seed=35 output file=o.csv
static_unit_noadapt|sample $s adapt engaged=0 algorithm=hmc engine=static metric=unit_e $d random seed=36 output file=o.csv
fixed_param|sample num_samples=20 algorithm=fixed_param $d random seed=41 output file=o.csv
fixed_param_chains|sample num_samples=20 num_chains=2 algorithm=fixed_param $d random seed=42 output file=o.csv
lbfgs|optimize $w random seed=51 output file=o.csv
lbfgs_iter|optimize save_iterations=1 jacobian=1 $d random seed=52 output file=o.csv
bfgs|optimize algorithm=bfgs save_iterations=1 $w random seed=53 output file=o.csv
newton|optimize algorithm=newton save_iterations=1 $w random seed=54 output file=o.csv
laplace|laplace mode=mode.csv draws=50 $d random seed=55 output file=o.csv diagnostic_file=l.json
laplace_json|laplace mode=theta.json draws=20 jacobian=0 calculate_lp=0 $d random seed=56 output file=o.csv
pathfinder_one|pathfinder num_paths=1 num_draws=100 $w random seed=61 output file=o.csv diagnostic_file=p.json
pathfinder_four|pathfinder num_draws=100 num_psis_draws=200 $w random seed=62 output file=o.csv
pathfinder_single|pathfinder num_paths=3 save_single_paths=1 num_draws=50 $d random seed=63 output file=o.csv
pathfinder_noresample|pathfinder num_paths=2 psis_resample=0 calculate_lp=0 num_draws=50 $d random seed=64 output file=o.csv
meanfield|variational output_samples=100 $w random seed=71 output file=o.csv diagnostic_file=e.csv
fullrank|variational algorithm=fullrank output_samples=100 $w random seed=72 output file=o.csv diagnostic_file=e.csv
meanfield_noadapt|variational adapt engaged=0 eta=0.1 iter=500 output_samples=10 $d random seed=73 output file=o.csv
log_prob|log_prob constrained_params=theta.json $d random seed=85 output file=o.csv
log_prob_r|log_prob unconstrained_params=params_r.json jacobian=0 $d random seed=85 output file=o.csv
log_prob_csv|log_prob constrained_params=draws.csv $d random seed=85 output file=o.csv sig_figs=12
generate_quantities|generate_quantities fitted_params=draws.csv $d random seed=81 output file=o.csv
diagnose|diagnose $w random seed=91 output file=o.csv
diagnose_eps|diagnose test=gradient epsilon=1e-4 error=1e-5 $d init=theta.json random seed=92 output file=o.csv
CASES
}

run_all() {
  local bin dir
  bin="$(realpath "$1")"
  dir="$2"
  mkdir "$dir"
  mkdir "$dir/.inputs"
  write_data "$dir/.inputs"
  # Inputs that are outputs of the method itself: a mode and some draws.
  (cd "$dir/.inputs" && "$bin" optimize data file=example.json \
       random seed=5 output file=mode.csv >/dev/null &&
     "$bin" sample num_samples=10 num_warmup=10 data file=example.json \
       random seed=6 output file=draws.csv >/dev/null)
  local name args
  while IFS='|' read -r name args; do
    mkdir "$dir/$name"
    cp "$dir/.inputs/"* "$dir/$name/"
    # shellcheck disable=SC2086
    (cd "$dir/$name" && set +e; "$bin" $args >stdout.txt 2>stderr.txt
     echo $? > status.txt)
    # Inputs are not outputs: drop the copies that are unchanged.
    for f in "$dir/.inputs/"*; do
      cmp -s "$f" "$dir/$name/$(basename "$f")" && rm "$dir/$name/$(basename "$f")"
    done
  done < <(cases)
  rm -r "$dir/.inputs"
}

normalise() {
  local elbo_times=()
  # The ELBO file of variational inference gives each row's time.
  [ "$(basename "$1")" = e.csv ] && elbo_times=(-e 's/^([0-9]+),[0-9.e+-]+,/\1,T,/')
  sed -E "${elbo_times[@]}" \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} UTC/DATE/g' \
    -e 's/[0-9.e+-]+ seconds/T seconds/g' \
    -e 's/(Gradient evaluation took) .*/\1 T/' \
    -e 's/(would take) .*/\1 T/' \
    -e 's/("time_ms|"elapsed[a-z_]*)" : [0-9.e+-]+/\1" : T/g' "$1"
}

compare() {
  local a="$1" b="$2" status=0 f
  if ! diff <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort); then
    echo "the two runs made different files"
    status=1
  fi
  while read -r f; do
    [ -f "$b/$f" ] || continue
    if ! cmp -s <(normalise "$a/$f") <(normalise "$b/$f"); then
      echo "differs: $f"
      diff <(normalise "$a/$f") <(normalise "$b/$f") | head -5 || true
      status=1
    fi
  done < <(cd "$a" && find . -type f | sort)
  [ $status -eq 0 ] && echo "same bytes in every file, times and dates aside"
  return $status
}

case "${1:-}" in
  run) run_all "$2" "$3" ;;
  compare) compare "$2" "$3" ;;
  *) echo "usage: $0 run BINARY DIR | compare DIR1 DIR2" >&2; exit 2 ;;
esac
