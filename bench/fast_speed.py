#!/usr/bin/env python3
"""-fast against the default: time per sampling iteration, paired.

For every case and thread count, in each of --rounds rounds, the default
and -fast runs of one seed at two lengths (SHORT and LONG iterations, no
pilot runs, -thin 1, the first iterations burn-in: every iteration is a
sampling-stage one), whole processes started one after the other; the
two arms take turns in going first. A run's time per sampling iteration is
its arm's (long - short) / (LONG - SHORT): reading the input, building the
state and writing the results cancel out. Each round pairs the arms on the
same machine at the same moments, so the ratio default / -fast is taken
per round and the table gives its median (and lowest and highest) over
the rounds, of wall time and of processor time (user and system of all
threads, from the system's accounting of each finished process). Also:
per arm, whether the long runs wrote the same files on every thread count
(the same seed must give the same bytes, -fast or not).

The cases: codominant SNPs 10 000 x 10 and 100 000 x 20, an SNP matrix
and dominant bands 5 000 x 10 (50 individuals). With --data DIR a case
takes its file from there when present (c100k.txt, d5k.txt: the
project's shared data sets), otherwise it is simulated once into
WORK/data (tarnwick-simulate, seed 7).

    bench/fast_speed.py --build BUILD --work WORK [--data DIR] [--threads 1,14] [--rounds 5]
        [--only CASES] [--fast-option -fast] [--scale S] [--json FILE]

--scale multiplies LONG - SHORT (longer runs, less noise). --fast-option ''
runs the default in both arms: the check of the script itself, whose
ratios must then be near 1.

The new floor (the -fast time against the cost of the fast kernel's ln
Gamma calls the run cannot avoid, as the default's floor) is given by
bench/whole_runs.py --fast; the kernel's ns per ln Gamma alone by
tarnwick_kernels_bench --benchmark_filter=batch_lgamma.
"""

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_runs import same_outputs  # noqa: E402

SEED = 11
# name, file name, tarnwick-simulate options, tarnwick options, short and long iterations
CASES = [
    ("codominant_10k_10", "codominant_10k_10.txt",
     ["--kind", "codominant", "--loci", "10000", "--populations", "10", "--alleles", "2"], [], 50, 250),
    ("codominant_100k_20", "c100k.txt",
     ["--kind", "codominant", "--loci", "100000", "--populations", "20", "--alleles", "2"], [], 50, 80),
    ("snp_matrix_5k_10", "snp_matrix_5k_10.txt",
     ["--kind", "snp", "--loci", "5000", "--populations", "10"], ["-snp"], 50, 150),
    ("dominant_5k_10", "d5k.txt", ["--kind", "dominant", "--loci", "5000", "--populations", "10"], [], 50, 250),
]


def data_file(args, name, options):
    if args.data and os.path.exists(os.path.join(args.data, name)):
        return os.path.join(args.data, name)
    prefix = os.path.join(args.work, "data", name[:-len(".txt")])
    if not os.path.exists(prefix + ".txt"):
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        subprocess.run([os.path.join(args.build, "tarnwick-simulate"), "--output", prefix, "--sample-size", "50",
                        "--seed", "7"] + options, check=True, stdout=subprocess.DEVNULL)
    return prefix + ".txt"


def timed_run(command):
    """Wall and processor seconds of one whole process (its own accounting,
    reaped with wait4)."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    err = child.stderr.read().decode().strip()
    child.stderr.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"fast_speed.py: {' '.join(command)}: exit {child.returncode}: {err}")
    return wall, usage.ru_utime + usage.ru_stime


def command(args, data, extra, arm_option, threads, iterations, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    kept = 10
    return [os.path.join(args.build, "tarnwick"), "-threads", str(threads), "-seed", str(SEED), "-nbp", "0",
            "-burn", str(iterations - kept), "-n", str(kept), "-thin", "1", "-od", out_dir, "-o", "run"] + \
        arm_option + extra + [data]


def median(xs):
    xs = sorted(xs)
    n = len(xs)
    return xs[n // 2] if n % 2 else 0.5 * (xs[n // 2 - 1] + xs[n // 2])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build folder with tarnwick and tarnwick-simulate")
    ap.add_argument("--work", required=True, help="folder for simulated data and run outputs")
    ap.add_argument("--data", help="folder whose data sets are used where present (c100k.txt, d5k.txt)")
    ap.add_argument("--threads", default="1,14", help="thread counts (default 1,14)")
    ap.add_argument("--rounds", type=int, default=5, help="paired rounds (default 5)")
    ap.add_argument("--only", help="comma-separated case names")
    ap.add_argument("--fast-option", default="-fast", help="what the second arm adds ('': the default again)")
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies LONG - SHORT (default 1)")
    ap.add_argument("--json", help="write every round's figures here")
    args = ap.parse_args()
    threads = [int(t) for t in args.threads.split(",")]
    if args.rounds < 1 or args.scale <= 0 or any(t < 1 for t in threads):
        ap.error("--rounds at least 1, --scale above 0, thread counts at least 1")
    only = set(args.only.split(",")) if args.only else None
    arms = (("default", []), ("fast", args.fast_option.split()))
    results = []
    print(f"\n### `{args.fast_option or 'the default'}` against the default: time per sampling iteration, "
          f"{args.rounds} paired rounds, seed {SEED}\n")
    print("| case | threads | ms an iteration, default | ms an iteration, -fast | default / -fast, wall: median "
          "(lowest-highest) | default / -fast, processor time | same files on every thread count |")
    print("|---|---|---|---|---|---|---|")
    for name, file_name, sim_options, extra, short, long_ in CASES:
        if only and name not in only:
            continue
        data = data_file(args, file_name, sim_options)
        long_ = short + max(1, round((long_ - short) * args.scale))
        rows = []
        for t in threads:
            per_iter = {arm: {"wall": [], "cpu": []} for arm, _ in arms}
            for r in range(args.rounds):
                order = arms if r % 2 == 0 else arms[::-1]
                for arm, option in order:
                    base = os.path.join(args.work, "runs", f"{name}_t{t}_{arm}")
                    w0, c0 = timed_run(command(args, data, extra, option, t, short, base + "_short"))
                    w1, c1 = timed_run(command(args, data, extra, option, t, long_, base + "_long"))
                    per_iter[arm]["wall"].append((w1 - w0) / (long_ - short))
                    per_iter[arm]["cpu"].append((c1 - c0) / (long_ - short))
            ratios = {k: [d / f for d, f in zip(per_iter["default"][k], per_iter["fast"][k])] for k in ("wall", "cpu")}
            rows.append((t, per_iter, ratios))
        for t, per_iter, ratios in rows:
            same = all(same_outputs(os.path.join(args.work, "runs", f"{name}_t{threads[0]}_{arm}_long"),
                                    os.path.join(args.work, "runs", f"{name}_t{t}_{arm}_long")) for arm, _ in arms)
            print(f"| {name} | {t} | {1e3 * median(per_iter['default']['wall']):.2f} | "
                  f"{1e3 * median(per_iter['fast']['wall']):.2f} | {median(ratios['wall']):.2f} "
                  f"({min(ratios['wall']):.2f}-{max(ratios['wall']):.2f}) | {median(ratios['cpu']):.2f} | "
                  f"{'yes' if same else 'NO'} |", flush=True)
            results.append(dict(case=name, threads=t, short=short, long=long_, per_iteration=per_iter,
                                ratios=ratios, same_files=same))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(dict(seed=SEED, fast_option=args.fast_option, results=results), f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
