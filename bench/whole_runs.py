#!/usr/bin/env python3
"""Whole-run benchmark of tarnwick on simulated data of every kind and size.

For every case it simulates a data set with tarnwick-simulate (kept in the
work folder and reused), runs a fixed short schedule with a fixed seed,
and reports:
- wall time and nanoseconds per locus, population and iteration;
- peak resident memory;
- how both grow with the number of loci (ratios between the sizes of a kind);
- the gammaln floor: the gammaln evaluations the run cannot avoid (the terms
  whose inputs changed, the proposed side of each ratio) times the measured
  cost of one gammaln call, and the run's time divided by that floor.

With --fast every run of --build adds -fast, and the floor is the same
count of evaluations times the cost of one ln Gamma of the fast batch
kernel (on batches of --batch sampler arguments, timed inside the run as
gammaln is): the new floor, computed as the default's. --baseline then is
the default build or tree to time against (its files differ from -fast's,
so they are not compared).

The floor of an iteration, per locus i and population j that take part:
- codominant, with K alleles of which z have a count of 0 and N gene copies:
  one S(theta) needs gammaln(theta), gammaln(N + theta) (the same value when
  N = 0) and for every allele gammaln(q theta) and gammaln(q theta + c) (the
  same value when c = 0): G = 1 + [N > 0] + K + (K - z) evaluations. A
  population move, a locus-effect move and a jump evaluate G per cell; a
  frequency move evaluates the two moved alleles, 2 + [c1 > 0] + [c2 > 0],
  on average 2 + 2 (K - z) / K for a pair drawn at random.
- dominant and matrix kinds: D(theta1, theta0) needs gammaln(theta1),
  gammaln(pa theta1) and gammaln((1 - pa) theta1): 3 per cell for a
  population move, a locus-effect move and a jump; the ancestral move needs
  gammaln(q1 theta) and gammaln((1 - q1) theta): 2 per cell. The other moves
  of these kinds need no gammaln at all, so their floor is far below their
  real cost; only the codominant floor is a close bound.
- the first full log-likelihood evaluates every term once; the driver's
  refreshes every 1000 iterations recompute an unchanged state and need none.

The cost of one gammaln call is timed on the arguments the sampler passes
(those of a state with 2 alleles, or 10 for the 10-allele cases) inside the
timed run itself: every 10 ms of processor time the seeded runner times
1000 calls, and the run's time is taken net of them. The speed of this
machine drifts by up to half in phases of seconds to minutes; this keeps a
run and its gammaln timings under the same conditions. The reported ratio
is the median of the runs' own ratios, the reported time the fastest run.

Pilot iterations update every locus effect; sampling iterations update the
effects of the loci that hold one, and jump every locus. The number of
effect updates in the sampling run is counted exactly from a second,
untimed run of the same seed and total length that keeps every iteration
(the keep rule draws nothing, so both runs follow the same chain): every
locus that holds its effect at the end of iteration t is updated in
iteration t + 1. The only unknowns are the loci holding an effect at the ends
of iterations 0 and T - 1, at most I each; the count takes the middle and
the report gives the bound on the floor that follows.
"""

import argparse
import json
import os
import subprocess
import sys
import time

SEED = 20240611
# The fixed short schedule: 2 pilot runs of 10 iterations, then 30 burn-in
# and 20 sampling iterations of which every 10th is kept.
PILOT_RUNS, PILOT_LENGTH, BURN, KEPT, THIN = 2, 10, 30, 2, 10


def schedule(kept, thin, burn):
    return ["-nbp", str(PILOT_RUNS), "-pilot", str(PILOT_LENGTH), "-burn", str(burn),
            "-n", str(kept), "-thin", str(thin)]


SAMPLING = KEPT * THIN + BURN
ITERATIONS = PILOT_RUNS * PILOT_LENGTH + SAMPLING

# name, kind, loci, populations, extra simulate options, extra tarnwick options
CASES = [
    ("codominant_2a_1k", "codominant", 1000, 10, ["--alleles", "2"], []),
    ("codominant_2a_10k", "codominant", 10000, 10, ["--alleles", "2"], []),
    ("codominant_2a_50k", "codominant", 50000, 10, ["--alleles", "2"], []),
    ("codominant_10a_1k", "codominant", 1000, 10, ["--alleles", "10"], []),
    ("codominant_10a_10k", "codominant", 10000, 10, ["--alleles", "10"], []),
    ("dominant_1k", "dominant", 1000, 10, [], []),
    ("dominant_10k", "dominant", 10000, 10, [], []),
    ("dominant_50k", "dominant", 50000, 10, [], []),
    ("snp_1k", "snp", 1000, 10, [], ["-snp"]),
    ("snp_10k", "snp", 10000, 10, [], ["-snp"]),
    ("intensity_500", "intensity", 500, 10, [], []),
    ("intensity_2k", "intensity", 2000, 10, [], []),
]


def simulate(sim, work, name, kind, loci, pops, extra):
    prefix = os.path.join(work, "data", name)
    if not os.path.exists(prefix + ".txt"):
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        subprocess.run([sim, "--kind", kind, "--loci", str(loci), "--populations", str(pops),
                        "--sample-size", "50", "--seed", "7", "--output", prefix] + extra,
                       check=True, stdout=subprocess.DEVNULL)
    return prefix + ".txt"


def pinned():
    """Children run on the CPU this script is pinned to (see main)."""
    if CPU is None:
        return None
    return lambda: os.sched_setaffinity(0, {CPU})


CPU = None


def median(xs):
    xs = sorted(xs)
    n = len(xs)
    return xs[n // 2] if n % 2 else 0.5 * (xs[n // 2 - 1] + xs[n // 2])


# With --fast: the option added to every run of --build and the batch
# kernel whose ln Gamma the floor is made of (seeded_run.cpp's --kernel).
KERNEL = []


def run(seeded, data, options, out_dir, calibrate=None):
    """One seeded run; returns its statistics (see seeded_run.cpp): wall
    seconds, peak memory and, with `calibrate` (2 or 10 alleles), the
    seconds and the number of the gammaln calls timed during the run."""
    os.makedirs(out_dir, exist_ok=True)
    stats = os.path.join(out_dir, "stats.txt")
    extra = ["--calibrate", str(calibrate)] + KERNEL if calibrate else []
    command = [seeded, "--stats", stats] + extra + [str(SEED)] + options + ["-od", out_dir + "/", "-o", "run", data]
    with open(os.path.join(out_dir, "console.txt"), "w") as console:
        done = subprocess.run(command, stdout=console, stderr=subprocess.PIPE, text=True, preexec_fn=pinned())
    if done.returncode != 0:
        sys.exit(f"whole_runs.py: {' '.join(command)}: {done.stderr.strip()}")
    values = dict(field.split("=") for field in open(stats).read().split())
    return {k: float(v) for k, v in values.items()}


def codominant_cells(path):
    """Per cell: (K, zeros, N) of every locus and population of a genotype file."""
    cells = []
    for line in open(path):
        fields = line.split()
        if not fields or fields[0].startswith("["):
            continue
        n, k = int(fields[1]), int(fields[2])
        counts = [int(c) for c in fields[3:3 + k]]
        cells.append((k, sum(1 for c in counts if c == 0), n))
    return cells


def floor_per_iteration(kind, data, loci, pops):
    """gammaln evaluations of one population sweep (= one locus sweep, = one
    jump sweep), of one frequency sweep, and of a single locus-effect move on
    average."""
    if kind == "codominant":
        cells = codominant_cells(data)
        s_terms = sum(1 + (n > 0) + k + (k - z) for k, z, n in cells)
        freq_terms = sum(2 + 2.0 * (k - z) / k for k, z, n in cells)
        return s_terms, freq_terms, s_terms / loci
    cells = loci * pops
    return 3 * cells, 2 * cells, 3 * pops


def count_included(out_dir, loci):
    """Sum over loci of the iterations (1 .. T-1) that ended with the locus
    holding its effect, from the per-locus results of the run that keeps
    every iteration."""
    rows = open(os.path.join(out_dir, "run_fst.txt")).read().split("\n")[1:]
    kept = SAMPLING - 1
    total = 0
    for row in rows:
        if row.strip():
            total += round(float(row.split()[1]) * kept)
    return total


def same_outputs(dir_a, dir_b):
    names = sorted(n for n in os.listdir(dir_a) if n.startswith("run"))
    if names != sorted(n for n in os.listdir(dir_b) if n.startswith("run")):
        return False
    return all(open(os.path.join(dir_a, n), "rb").read() == open(os.path.join(dir_b, n), "rb").read()
               for n in names)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build folder configured with -DTARNWICK_BUILD_BENCH=ON")
    ap.add_argument("--work", required=True, help="folder for data sets and run outputs")
    ap.add_argument("--baseline", help="a second such build (an earlier version), timed in alternation with "
                    "--build on the same runs; its result files must be identical")
    ap.add_argument("--repeat", type=int, default=3, help="timed runs per case and build (default 3)")
    ap.add_argument("--only", help="comma-separated case names")
    ap.add_argument("--cpu", type=int, help="CPU to run everything on (default: the first this script may use)")
    ap.add_argument("--json", help="write the results here")
    ap.add_argument("--fast", action="store_true", help="run --build with --fast-option and take the floor from "
                    "the ln Gamma of the fast batch kernel (the new floor); --baseline runs stay as given")
    ap.add_argument("--fast-option", default="-fast", help="the option --fast adds to the runs (default -fast)")
    ap.add_argument("--batch", type=int, default=64, help="with --fast: the kernel's batch length (default 64)")
    args = ap.parse_args()
    global KERNEL
    if args.fast:
        KERNEL = ["--kernel", "fast", "--batch", str(args.batch)]
    global CPU
    if hasattr(os, "sched_setaffinity"):
        CPU = args.cpu if args.cpu is not None else min(os.sched_getaffinity(0))

    sim = os.path.join(args.build, "tarnwick-simulate")
    seeded = os.path.join(args.build, "bench", "tarnwick_seeded_run")
    base_seeded = os.path.join(args.baseline, "bench", "tarnwick_seeded_run") if args.baseline else None
    only = set(args.only.split(",")) if args.only else None
    results = []
    if args.fast:
        print(f"--build runs with {args.fast_option}; the floor: ln Gamma of the fast kernel on batches of "
              f"{args.batch}" + ("; --baseline without it, so its files are not compared" if base_seeded else ""))
    print(f"schedule: {PILOT_RUNS} pilot runs of {PILOT_LENGTH}, {SAMPLING} sampling iterations "
          f"({BURN} burn-in, {KEPT} kept, thinning {THIN}); fastest of {args.repeat} runs"
          + (f" on CPU {CPU}" if CPU is not None else "")
          + "; floor ratio: the median over the runs, each against gammaln timed during it")
    header = f"{'case':<20} {'wall s':>8} {'ns/cell/it':>11} {'peak MB':>8} {'gammaln ns':>10} {'ratio':>6}"
    if base_seeded:
        header += f" {'base s':>8} {'base MB':>8} {'speed-up':>8}"
    print(header)
    for name, kind, loci, pops, sim_extra, opts in CASES:
        if only and name not in only:
            continue
        data = simulate(sim, args.work, name, kind, loci, pops, sim_extra)
        if args.fast:
            opts = opts + args.fast_option.split()
        timed = schedule(KEPT, THIN, BURN) + opts
        count_dir = os.path.join(args.work, "runs", name + "_count")
        # (Its peak memory is the run's: the timed runs also hold the
        # calibration's arguments.)
        rss = run(seeded, data, schedule(SAMPLING, 1, 0) + opts, count_dir)["max_rss_kb"]
        sweep, freq_sweep, alpha_move = floor_per_iteration(kind, data, loci, pops)
        # Updates in iterations 1 .. T-1 follow the ends of iterations 0 .. T-2;
        # the ends of 0 and T-1 are unknown, between 0 and I loci each.
        alpha_moves = count_included(count_dir, loci)
        pilot = PILOT_RUNS * PILOT_LENGTH
        evaluations = sweep  # first full log-likelihood
        evaluations += pilot * (2 * sweep + freq_sweep)
        evaluations += SAMPLING * (2 * sweep + freq_sweep) + alpha_moves * alpha_move
        bound = loci * alpha_move / evaluations
        alleles = 10 if "--alleles" in sim_extra and sim_extra[sim_extra.index("--alleles") + 1] == "10" else 2

        # The speed of a CPU here drifts by up to half (other work shares its
        # core, in phases of seconds to minutes), so gammaln is timed inside
        # every run, on the same CPU at the same moments (seeded_run.cpp's
        # --calibrate), and each run gives its own ratio.
        walls, ratios, costs, base_walls = [], [], [], []
        base_rss = 0
        out_dir = os.path.join(args.work, "runs", name)
        base_dir = os.path.join(args.work, "runs", name + "_baseline")
        for _ in range(args.repeat):
            st = run(seeded, data, timed, out_dir, calibrate=alleles)
            own = st["wall_seconds"] - st["calibration_seconds"]
            cost = st["calibration_seconds"] / st["calibration_calls"]
            walls.append(own)
            costs.append(cost * 1e9)
            ratios.append(own / (evaluations * cost))
            if base_seeded:
                st = run(base_seeded, data, [o for o in timed if not args.fast or o not in args.fast_option.split()],
                         base_dir)
                base_walls.append(st["wall_seconds"])
                base_rss = st["max_rss_kb"]
        if base_seeded and not args.fast and not same_outputs(out_dir, base_dir):
            sys.exit(f"whole_runs.py: {name}: the result files of the two builds differ")
        wall = min(walls)
        ns_cell = wall * 1e9 / (loci * pops * ITERATIONS)
        cost = median(costs)
        ratio = median(ratios)
        line = f"{name:<20} {wall:8.3f} {ns_cell:11.1f} {rss / 1024:8.1f} {cost:10.2f} {ratio:6.2f}"
        r = dict(case=name, kind=kind, loci=loci, populations=pops, iterations=ITERATIONS,
                 wall_seconds=wall, all_wall_seconds=walls, ns_per_locus_pop_iter=ns_cell, peak_rss_kb=rss,
                 gammaln_ns=costs, gammaln_evaluations=evaluations, floor_ratio=ratio,
                 floor_ratios=ratios, floor_uncertainty=bound)
        if base_seeded:
            line += f" {min(base_walls):8.3f} {base_rss / 1024:8.1f} {min(base_walls) / wall:8.2f}"
            r.update(baseline_wall_seconds=min(base_walls), baseline_all_wall_seconds=base_walls,
                     baseline_peak_rss_kb=base_rss, speedup=min(base_walls) / wall)
        print(line + f"   (floor +-{100 * bound:.2f}%)", flush=True)
        results.append(r)

    print("\ngrowth with the number of loci (largest against smallest size of a kind):")
    groups = {}
    for r in results:
        groups.setdefault(r["case"].rsplit("_", 1)[0], []).append(r)
    for group, rs in groups.items():
        if len(rs) < 2:
            continue
        a, b = rs[0], rs[-1]
        per_locus_kb = (b["peak_rss_kb"] - a["peak_rss_kb"]) / (b["loci"] - a["loci"])
        print(f"  {group:<16} loci x{b['loci'] / a['loci']:.0f}: time x{b['wall_seconds'] / a['wall_seconds']:.2f}, "
              f"ns/cell/it {a['ns_per_locus_pop_iter']:.1f} -> {b['ns_per_locus_pop_iter']:.1f}, "
              f"memory {per_locus_kb:.2f} KB per extra locus")
    if args.json:
        json.dump(dict(results=results), open(args.json, "w"), indent=1)


if __name__ == "__main__":
    main()
