#!/usr/bin/env python3
"""Sampling at scale: the wall time of `pair_demo sample` (NUTS, diagonal
metric, one chain, output included) against the time of its gradient
evaluations alone, the peak resident memory of a run at D = 100000, and
the time to build the model there.

  bench/sample_scale.py [--build build] [--work /tmp/sample_scale]

Each run has 1000 warm-up iterations and 10000 draws, 1000 draws at
D = 10000 and above, where 10000 rows would be a gigabyte of CSV. Below
D = 10000 the run is repeated (--repeat). The gradient benchmark (7
repetitions of at least 0.2 s each) runs before the first run and after
each, and a run's ratio is its wall time over the count times the median
of the repetitions on either side of it. The row shows the median wall
time, the median repetition, the median of the runs' ratios, and the
fastest run over the fastest repetition: one timing each of a stretch of
about the same length, taken in turns, as the load of a shared machine
slows a program down far more often than anything speeds it up.
The gradient count is the sum of n_leapfrog__ over warm-up and sampling
(save_warmup=1 writes the warm-up rows, so the run writes more than a plain
run would and the comparison is, if anything, unfavourable to the
program); the evaluations of the initialisation and of the first step-size
search are left out of the count. The time per evaluation is the model
gradient benchmark's nested gradient at the same D."""

import argparse
import os
import re
import subprocess
import sys
from statistics import median

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scale_support as support  # noqa: E402


def sample_args(exe, data, output, warmup, draws, save_warmup):
    return [exe, "sample", "num_warmup=%d" % warmup,
            "num_samples=%d" % draws, "save_warmup=%d" % save_warmup,
            "algorithm=hmc", "engine=nuts", "metric=diag_e",
            "data", "file=" + data, "output", "file=" + output,
            "refresh=%d" % max(1, (warmup + draws) // 4),
            "random", "seed=20261227"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--work", default="/tmp/sample_scale")
    parser.add_argument("--dims", default="100,1000,10000")
    parser.add_argument("--warmup", type=int, default=1000)
    parser.add_argument("--draws", type=int, default=10000)
    parser.add_argument("--large-draws", type=int, default=1000,
                        help="draws at D >= 10000")
    parser.add_argument("--repeat", type=int, default=5,
                        help="runs per D below 10000, of which the median "
                        "wall time is shown")
    args = parser.parse_args()
    exe = os.path.join(args.build, "pair_demo")
    bench = os.path.join(args.build, "bench", "bench_model_gradient")
    os.makedirs(args.work, exist_ok=True)
    dims = [int(d) for d in args.dims.split(",")]

    print("%8s %8s %10s %12s %14s %12s %8s %8s" % (
        "D", "draws", "wall (s)", "gradients", "grad (us)", "grads (s)",
        "ratio", "fastest"))
    for d in dims:
        data = os.path.join(args.work, "pair_%d.json" % d)
        output = os.path.join(args.work, "draws_%d.csv" % d)
        support.write_json(data, support.pair_data(d))
        draws = args.draws if d < 10000 else args.large_draws
        # The gradient benchmark runs on either side of every run, so that
        # a run and the gradient times it is compared with see the same
        # state of a shared machine, whose speed can move by tens of
        # percent from one minute to the next.
        runs = args.repeat if d < 10000 else 1
        walls, ratios = [], []
        repetitions = [support.gradient_times(bench, [d])[d]]
        count = None
        for _ in range(runs):
            # Each run writes a new file, as a first run does: a file that
            # the last run left would be truncated and, on ext4, flushed to
            # disk when it is closed again, a cost of the file system.
            if os.path.exists(output):
                os.remove(output)
            walls.append(support.timed(
                sample_args(exe, data, output, args.warmup, draws, 1),
                log=os.path.join(args.work, "sample_%d.log" % d)))
            repetitions.append(support.gradient_times(bench, [d])[d])
            if count is None:
                columns = support.read_draws(output)
                count = int(sum(columns["n_leapfrog__"]))
            around = median(repetitions[-2] + repetitions[-1])
            ratios.append(walls[-1] / (count * around))
        every = [t for r in repetitions for t in r]
        wall, grad, ratio = (median(v) for v in (walls, every, ratios))
        fastest = min(walls) / (count * min(every))
        print("%8d %8d %10.3f %12d %14.3f %12.3f %8.2f %8.2f" % (
            d, draws, wall, count, grad * 1e6, count * grad, ratio,
            fastest))
        os.remove(output)

    # Peak memory at D = 100000, measured by GNU time.
    d = 100000
    data = os.path.join(args.work, "pair_%d.json" % d)
    output = os.path.join(args.work, "draws_%d.csv" % d)
    support.write_json(data, support.pair_data(d))
    log = os.path.join(args.work, "sample_%d.log" % d)
    wall = support.timed(["/usr/bin/time", "-v"]
                         + sample_args(exe, data, output, 150, 100, 0),
                         log=log)
    with open(log) as f:
        peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                                f.read()).group(1))
    print("\nD = %d, 150 warm-up, 100 draws: wall %.2f s, peak resident "
          "memory %.1f MB" % (d, wall, peak_kb / 1024.0))
    os.remove(output)

    # Model build time, from the model benchmark.
    out = subprocess.run([bench, "--benchmark_filter=BM_(model_build|build_floor)"
                          "/100000$"], check=True, capture_output=True,
                         text=True).stdout
    print("\n" + out[out.rfind("       D"):].strip())


if __name__ == "__main__":
    main()
