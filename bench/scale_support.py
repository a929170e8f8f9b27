"""Shared pieces of the scale benchmarks: the pair model's data at any D,
a reader of the program's draws CSV, Geyer's effective sample size, and a
timed run of a command."""

import json
import math
import operator
import os
import subprocess
import tempfile
import time


def pair_data(d):
    """The pair model's data for D coordinates, deterministic and varied:
    the same values as the gradient benchmark's problem."""
    return {
        "N": d,
        "D": d,
        "y": [math.sin(0.7 * i) for i in range(d)],
        "prior_mean": [0.1 * math.cos(1.3 * i) for i in range(d)],
        "prior_std": [1.0 + 0.5 * ((i * 7) % 5) for i in range(d)],
        "y_std": [0.5 + 0.25 * ((i * 3) % 4) for i in range(d)],
    }


def write_json(path, data):
    with open(path, "w") as f:
        # repr keeps every double exactly.
        f.write("{\n")
        items = []
        for key, value in data.items():
            if isinstance(value, list):
                text = "[" + ", ".join(repr(v) for v in value) + "]"
            else:
                text = repr(value)
            items.append('  "%s": %s' % (key, text))
        f.write(",\n".join(items))
        f.write("\n}\n")


def read_draws(path):
    """Columns of a draws CSV by name; comment lines are skipped."""
    header = None
    columns = None
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split(",")
            if header is None:
                header = fields
                columns = [[] for _ in header]
                continue
            for column, field in zip(columns, fields):
                column.append(float(field))
    return dict(zip(header, columns))


def ess(x):
    """Effective sample size of one chain by Geyer's initial monotone
    sequence estimator (Geyer 1992, Statistical Science 7, p. 473): with
    rho_k the lag-k autocorrelation and Gamma_m = rho_2m + rho_2m+1, sum the
    Gamma_m while they are positive, each capped by the one before, and
    ESS = N / (-1 + 2 sum Gamma_m). The autocovariances are computed one
    lag at a time, as the sequence usually ends after a few lags."""
    n = len(x)
    mean = math.fsum(x) / n
    c = [v - mean for v in x]

    def acov(k):
        return math.fsum(map(operator.mul, c[: n - k], c[k:])) / n

    var0 = acov(0)
    if var0 == 0.0:
        return float("nan")
    total = 0.0
    previous = math.inf
    k = 0
    while k + 1 < n:
        gamma = (acov(k) + acov(k + 1)) / var0
        if gamma <= 0.0:
            break
        gamma = min(gamma, previous)
        total += gamma
        previous = gamma
        k += 2
    return n / (-1.0 + 2.0 * total)


def timed(args, cwd=None, log=None):
    """Runs a command, returns its wall time in seconds; fails loudly."""
    start = time.perf_counter()
    with open(log or os.devnull, "w") as out:
        result = subprocess.run(args, cwd=cwd, stdout=out,
                                stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise RuntimeError("%s failed with status %d; see %s"
                           % (" ".join(args), result.returncode, log))
    return elapsed


def gradient_times(bench_exe, dims):
    """Seconds per nested gradient evaluation (the samplers' kind) at each
    D, from the model gradient benchmark: for each D the list of its
    repetitions' times, each the mean over at least 0.2 s of evaluations."""
    pattern = "BM_gradient/(%s)$" % "|".join(str(d) for d in dims)
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        # Several repetitions: a shared machine's load moves single
        # timings by tens of percent.
        subprocess.run(
            [bench_exe, "--benchmark_filter=" + pattern,
             "--benchmark_out=" + out.name, "--benchmark_out_format=json",
             "--benchmark_min_time=0.2", "--benchmark_repetitions=7"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out.name) as f:
            report = json.load(f)
    times = {d: [] for d in dims}
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        d = int(b["run_name"].split("/")[1])
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        times[d].append(b["real_time"] * scale)
    return times
