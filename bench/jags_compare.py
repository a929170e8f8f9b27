#!/usr/bin/env python3
"""The pair model sampled by `pair_demo sample` (NUTS, diagonal metric,
1000 warm-up, 10000 draws, one chain) and by JAGS (the same model and
data, 1000 adaptation and burn-in iterations, 10000 kept), at D = 10, 100
and 1000: the minimum effective sample size over the coordinates of theta
of each, from the written draws with one estimator for both (Geyer's
initial monotone sequence, scale_support.ess), per second of each
program's wall time, output included, and the ratio.

  bench/jags_compare.py [--build build] [--work /tmp/jags_compare]

JAGS (Debian's `jags`) is a dependency of this benchmark only."""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scale_support as support  # noqa: E402

# The same model as the compiled one: theta ~ N(prior_mean, diag(prior_std^2))
# and y ~ N(theta, diag(y_std^2)). JAGS's dnorm takes a precision. N is
# not used by the model, so it is not given to JAGS, which refuses unused
# data.
JAGS_MODEL = """model {
  for (d in 1:D) {
    theta[d] ~ dnorm(prior_mean[d], pow(prior_std[d], -2))
    y[d] ~ dnorm(theta[d], pow(y_std[d], -2))
  }
}
"""


def write_r_dump(path, data):
    with open(path, "w") as f:
        for key, value in data.items():
            if key == "N":
                continue
            if isinstance(value, list):
                text = "c(" + ", ".join(repr(v) for v in value) + ")"
            else:
                text = repr(value)
            f.write('"%s" <- %s\n' % (key, text))


def run_jags(work, d, warmup, draws):
    model = os.path.join(work, "pair.bug")
    with open(model, "w") as f:
        f.write(JAGS_MODEL)
    data = os.path.join(work, "jags_data_%d.R" % d)
    write_r_dump(data, support.pair_data(d))
    inits = os.path.join(work, "jags_inits_%d.R" % d)
    with open(inits, "w") as f:
        f.write('".RNG.name" <- "base::Mersenne-Twister"\n')
        f.write('".RNG.seed" <- 20261227\n')
    stem = os.path.join(work, "jags_%d_" % d)
    script = os.path.join(work, "jags_%d.cmd" % d)
    with open(script, "w") as f:
        f.write('model in "%s"\n' % model)
        f.write('data in "%s"\n' % data)
        f.write("compile, nchains(1)\n")
        f.write('parameters in "%s"\n' % inits)
        f.write("initialize\n")
        # JAGS adapts only where a sampler has something to tune; the
        # conjugate normal samplers it picks here have none, so the
        # warm-up is an update, the burn-in.
        f.write("update %d\n" % warmup)
        f.write("monitor theta\n")
        f.write("update %d\n" % draws)
        f.write('coda *, stem("%s")\n' % stem)
        f.write("exit\n")
    wall = support.timed(["jags", script], cwd=work,
                         log=os.path.join(work, "jags_%d.log" % d))
    # CODAindex: "theta[i] first last"; CODAchain1: "iteration value".
    with open(stem + "index.txt") as f:
        index = [line.split() for line in f if line.strip()]
    with open(stem + "chain1.txt") as f:
        values = [float(line.split()[1]) for line in f if line.strip()]
    chains = [values[int(first) - 1:int(last)] for _, first, last in index]
    return wall, chains


def run_pair_demo(exe, work, d, warmup, draws):
    data = os.path.join(work, "pair_%d.json" % d)
    support.write_json(data, support.pair_data(d))
    output = os.path.join(work, "pair_demo_%d.csv" % d)
    wall = support.timed(
        [exe, "sample", "num_warmup=%d" % warmup, "num_samples=%d" % draws,
         "algorithm=hmc", "engine=nuts", "metric=diag_e", "data",
         "file=" + data, "output", "file=" + output,
         "refresh=%d" % ((warmup + draws) // 4), "random", "seed=20261227"],
        log=os.path.join(work, "pair_demo_%d.log" % d))
    columns = support.read_draws(output)
    chains = [columns["theta.%d" % (i + 1)] for i in range(d)]
    return wall, chains


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--work", default="/tmp/jags_compare")
    parser.add_argument("--dims", default="10,100,1000")
    parser.add_argument("--warmup", type=int, default=1000)
    parser.add_argument("--draws", type=int, default=10000)
    args = parser.parse_args()
    if shutil.which("jags") is None:
        sys.exit("jags is not installed (apt-get install jags)")
    exe = os.path.abspath(os.path.join(args.build, "pair_demo"))
    os.makedirs(args.work, exist_ok=True)

    print("%6s | %9s %9s %10s | %9s %9s %10s | %7s" % (
        "D", "pair_demo", "min ESS", "ESS/s", "JAGS", "min ESS", "ESS/s",
        "ratio"))
    print("%6s | %9s %9s %10s | %9s %9s %10s | %7s" % (
        "", "wall (s)", "", "", "wall (s)", "", "", ""))
    for d in [int(x) for x in args.dims.split(",")]:
        p_wall, p_chains = run_pair_demo(exe, args.work, d, args.warmup,
                                         args.draws)
        p_ess = min(support.ess(c) for c in p_chains)
        j_wall, j_chains = run_jags(args.work, d, args.warmup, args.draws)
        if len(j_chains) != d or any(len(c) != args.draws for c in j_chains):
            sys.exit("JAGS wrote %d chains for D = %d" % (len(j_chains), d))
        j_ess = min(support.ess(c) for c in j_chains)
        print("%6d | %9.3f %9.0f %10.0f | %9.3f %9.0f %10.0f | %7.2f" % (
            d, p_wall, p_ess, p_ess / p_wall, j_wall, j_ess, j_ess / j_wall,
            (p_ess / p_wall) / (j_ess / j_wall)))


if __name__ == "__main__":
    main()
