#!/usr/bin/env python3
"""Do -fast runs give the default's answers, within Monte Carlo error?

-fast computes the likelihood terms' ln Gamma and ln with other kernels, a
few units in the last place away from the described ones, so a chain of
one seed with -fast leaves the default's chain of that seed after a few
iterations: the two are not compared seed by seed. Instead every data set
is run with --seeds seeds of each arm (the default with seeds 1, 2, ...,
the other arm with seeds 101, 102, ...), and per quantity the difference
of the two arms' means is held against its Monte Carlo error from the
seed-to-seed spread:

    z = (mean_fast - mean_default) / sqrt(sd_fast^2 / S + sd_default^2 / S)

for S seeds an arm. When -fast samples the same posterior, z is about
t-distributed with between S - 1 and 2 (S - 1) degrees of freedom (the
table's caption gives the share beyond 3 expected at 2 (S - 1)).
The quantities: the posterior probability of selection of every locus
(`prob` of PREFIX_fst.txt), the posterior mean Fst of every locus (`fst`),
and the posterior mean Fst of every population (the trace's Fst columns).
The loci of a data set share its population effects, so their z are not
independent: the mean z of a data set's loci moves with the z of its
population Fst, and reads as one value, not as a mean over many.
A quantity with no spread in either arm (every run gave the same value,
say a probability of 0) has no z: it is counted apart, as "no spread", and
its difference still enters the largest difference.

The data sets: the bundled examples (examples/) and simulated ones with
selection (tarnwick-simulate, 5 % of the loci selected, alpha 2 and -1.5,
made once in the work folder and reused), one of every kind.

    bench/fast_validity.py --build BUILD --work WORK [--seeds 4] [--jobs 3] [--threads 1]
        [--schedule NBP,PILOT,BURN,N,THIN] [--only NAMES] [--fast-option -fast] [--null] [--reuse]
        [--json FILE]

--null adds a third arm, the default again with seeds 201, 202, ..., and
gives its row against the default beside every row of -fast: the spread of
z that the seeds alone give on that data set and schedule (z from so few
seeds has heavier tails than the t law at the largest degrees of freedom),
the yardstick for -fast's row.
--fast-option is the option the second arm adds to the command line; an
empty one (--fast-option '') runs the default in both arms, the check of
this script itself: its z then only reflect the seeds. --reuse keeps runs
that ended well in the work folder before. The printed markdown table
has one row per data set and quantity.
"""

import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rare_alleles import trace_columns  # noqa: E402

DEFAULT_SCHEDULE = "5,1000,10000,1000,10"
SECOND_ARM_SEEDS = 100  # the second arm's seeds are 101, 102, ...
NULL_ARM_SEEDS = 200  # --null: the default again with seeds 201, 202, ...

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")

# name, input file (in examples/), extra tarnwick options
BUNDLED = [
    ("example codominant", "codominant.txt", []),
    ("example snps", "snps.txt", []),
    ("example dominant", "dominant.txt", []),
    ("example snp_matrix", "snp_matrix.txt", ["-snp"]),
    ("example intensity", "intensity.txt", []),
    ("example pool", "pool.txt", []),
]

# name, simulate options, extra tarnwick options
SIMULATED = [
    ("sim codominant", ["--kind", "codominant", "--loci", "1000", "--populations", "10", "--alleles", "2",
                        "--sample-size", "50"], []),
    ("sim dominant", ["--kind", "dominant", "--loci", "1000", "--populations", "10", "--sample-size", "50",
                      "--fis", "0.1"], []),
    ("sim snp_matrix", ["--kind", "snp", "--loci", "500", "--populations", "10", "--sample-size", "30",
                        "--fis", "0.05"], ["-snp"]),
    ("sim intensity", ["--kind", "intensity", "--loci", "200", "--populations", "6", "--sample-size", "30",
                       "--fis", "0.1"], []),
    ("sim pool", ["--kind", "pool", "--loci", "500", "--populations", "10", "--pool-size", "50",
                  "--coverage", "50"], []),
]
SELECTION = ["--fst", "0.1", "--selected", "0.05", "--alpha-pos", "2", "--alpha-neg", "-1.5", "--seed", "31"]


def slug(name):
    return name.replace(" ", "_")


def simulate(build, work, name, options):
    prefix = os.path.join(work, "data", slug(name))
    if not os.path.exists(prefix + "_truth.tsv"):
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        subprocess.run([os.path.join(build, "tarnwick-simulate"), "--output", prefix] + options + SELECTION,
                       check=True, stdout=subprocess.DEVNULL)
    return prefix + ".txt"


def run(args, data, extra, label, arm_option, seed):
    """One run; returns its output prefix."""
    out_dir = os.path.join(args.work, "runs")
    prefix = os.path.join(out_dir, label)
    # The result files are opened at the start of a run: only the mark
    # written after a run that ended well says they are complete.
    if args.reuse and os.path.exists(prefix + ".done"):
        return prefix
    os.makedirs(out_dir, exist_ok=True)
    nbp, pilot, burn, n, thin = args.schedule.split(",")
    command = [os.path.join(args.build, "tarnwick"), "-threads", str(args.threads), "-seed", str(seed),
               "-nbp", nbp, "-pilot", pilot, "-burn", burn, "-n", n, "-thin", thin,
               "-od", out_dir, "-o", label] + arm_option + extra + [data]
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"fast_validity.py: {' '.join(command)}: {done.stderr.strip()}")
    open(prefix + ".done", "w").close()
    return prefix


def locus_columns(fst_path):
    """Per locus in file order: (prob, fst) of PREFIX_fst.txt."""
    rows = []
    with open(fst_path) as f:
        f.readline()
        for line in f:
            fields = line.split()
            if fields:
                rows.append((float(fields[1]), float(fields[4])))
    return rows


def quantities(prefix):
    """name -> list of values of one run."""
    loci = locus_columns(prefix + "_fst.txt")
    return {"probability of selection": [p for p, _ in loci],
            "locus Fst": [f for _, f in loci],
            "population Fst": [sum(t) / len(t) for t in trace_columns(prefix + ".sel")]}


def mean_var(values):
    m = sum(values) / len(values)
    return m, sum((v - m) ** 2 for v in values) / (len(values) - 1)


def compare(default_runs, fast_runs):
    """Per quantity: the differences, their Monte Carlo errors and z (None
    where neither arm has any spread)."""
    out = {}
    for q in default_runs[0]:
        n = len(default_runs[0][q])
        if any(len(r[q]) != n for r in default_runs + fast_runs):
            sys.exit(f"fast_validity.py: the runs disagree on the number of values of {q}")
        rows = []
        for k in range(n):
            ma, va = mean_var([r[q][k] for r in default_runs])
            mb, vb = mean_var([r[q][k] for r in fast_runs])
            se = math.sqrt(va / len(default_runs) + vb / len(fast_runs))
            rows.append((mb - ma, se, (mb - ma) / se if se > 0 else None))
        out[q] = rows
    return out


def t_tail(x, df):
    """P(|T| > x) for Student's t with df degrees of freedom, by Simpson's
    rule on the density from 0 to x."""
    c = math.exp(math.lgamma((df + 1) / 2) - math.lgamma(df / 2)) / math.sqrt(df * math.pi)
    steps = 2000
    h = x / steps
    density = [c * (1 + (k * h) ** 2 / df) ** (-(df + 1) / 2) for k in range(steps + 1)]
    inner = density[0] + density[-1] + 4 * sum(density[1:-1:2]) + 2 * sum(density[2:-1:2])
    return 1 - 2 * inner * h / 3


def mean_abs_t(df):
    """E|T| for Student's t with df > 1 degrees of freedom."""
    return (2 * math.sqrt(df) * math.exp(math.lgamma((df + 1) / 2) - math.lgamma(df / 2)) /
            (math.sqrt(math.pi) * (df - 1)))


def table_row(name, arm, q, rows):
    zs = [z for _, _, z in rows if z is not None]
    diffs = [abs(d) for d, _, _ in rows]
    ses = sorted(se for _, se, z in rows if z is not None)
    row = dict(data=name, arm=arm, quantity=q, values=len(rows), no_spread=len(rows) - len(zs),
               largest_abs_difference=max(diffs), mean_abs_difference=sum(diffs) / len(diffs),
               median_se=ses[len(ses) // 2] if ses else float("nan"),
               z_mean=sum(zs) / len(zs) if zs else float("nan"),
               z_mean_abs=sum(abs(z) for z in zs) / len(zs) if zs else float("nan"),
               z_max_abs=max(abs(z) for z in zs) if zs else float("nan"),
               share_beyond_3=sum(1 for z in zs if abs(z) > 3) / len(zs) if zs else float("nan"))
    return row


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build folder with tarnwick and tarnwick-simulate")
    ap.add_argument("--work", required=True, help="folder for the simulated data and the runs")
    ap.add_argument("--seeds", type=int, default=4, help="runs of each arm per data set (default 4)")
    ap.add_argument("--jobs", type=int, default=3, help="runs at once (default 3)")
    ap.add_argument("--threads", type=int, default=1, help="-threads of every run (default 1)")
    ap.add_argument("--schedule", default=DEFAULT_SCHEDULE, help=f"NBP,PILOT,BURN,N,THIN (default {DEFAULT_SCHEDULE})")
    ap.add_argument("--only", help="comma-separated data set names, spaces written as _ (example_pool,sim_snp_matrix)")
    ap.add_argument("--fast-option", default="-fast", help="what the second arm adds ('' : the default again)")
    ap.add_argument("--null", action="store_true", help="also the default again against the default, "
                    "row beside row: what the seeds alone give")
    ap.add_argument("--reuse", action="store_true", help="keep runs already in the work folder")
    ap.add_argument("--json", help="write every row here too")
    args = ap.parse_args()
    if args.seeds < 2 or args.jobs < 1 or len(args.schedule.split(",")) != 5:
        ap.error("--seeds at least 2 (the error is their spread), --jobs at least 1, --schedule NBP,PILOT,BURN,N,THIN")
    arm_option = args.fast_option.split()
    arm_label = "fast" if arm_option else "again"
    second = args.fast_option if arm_option else "the default again"
    arms = [("default", [], 0, None), (arm_label, arm_option, SECOND_ARM_SEEDS, second)]
    if args.null:
        arms.append(("null", [], NULL_ARM_SEEDS, "the default again"))
    only = set(args.only.split(",")) if args.only else None
    sets = [(name, os.path.join(EXAMPLES, f), extra, None) for name, f, extra in BUNDLED]
    sets += [(name, None, extra, options) for name, options, extra in SIMULATED]
    sets = [s for s in sets if only is None or slug(s[0]) in only]
    if not sets:
        ap.error("--only matches no data set")
    os.makedirs(args.work, exist_ok=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        submitted = []
        for name, path, extra, options in sets:
            data = path if path else simulate(args.build, args.work, name, options)
            runs = []
            for label, option, base, _ in arms:
                runs.append([pool.submit(run, args, data, extra, f"{slug(name)}_{label}_s{base + s}", option,
                                         base + s) for s in range(1, args.seeds + 1)])
            submitted.append((name, runs))
        table = []
        for name, runs in submitted:
            default = [quantities(f.result()) for f in runs[0]]
            compared = [(arm[3], compare(default, [quantities(f.result()) for f in other]))
                        for arm, other in zip(arms[1:], runs[1:])]
            for q in default[0]:
                table += [table_row(name, arm, q, c[q]) for arm, c in compared]

    df = 2 * (args.seeds - 1)
    title = f"`{args.fast_option}`" if arm_option else "the default again (seeds 101...)"
    print(f"\n### {title} against the default ({args.seeds} seeds each, schedule {args.schedule}, "
          f"-threads {args.threads})\n")
    print(f"z = difference of the arms' means / its Monte Carlo error from the seed-to-seed spread; "
          f"under agreement about t with {args.seeds - 1} to {df} degrees of freedom "
          f"(share beyond 3 expected at {df}: {t_tail(3.0, df):.3f}, mean abs z {mean_abs_t(df):.2f})\n")
    print("| data set | second arm | quantity | values | largest abs difference | mean abs difference | median Monte Carlo "
          "error | mean z | mean abs z | largest abs z | share abs z > 3 | no spread |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in table:
        print(f"| {r['data']} | {r['arm']} | {r['quantity']} | {r['values']} | {r['largest_abs_difference']:.4f} | "
              f"{r['mean_abs_difference']:.4f} | {r['median_se']:.4f} | {r['z_mean']:+.2f} | {r['z_mean_abs']:.2f} | "
              f"{r['z_max_abs']:.2f} | "
              f"{r['share_beyond_3']:.3f} | {r['no_spread']} |")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(dict(seeds=args.seeds, schedule=args.schedule, fast_option=args.fast_option, rows=table), f,
                      indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
