#!/usr/bin/env python3
"""Sums up tarnwick_prior_calibration outputs: the ranks of the true
population Fst among the kept draws, pooled over replicates and
populations, against the uniform law (chi-square over the draws + 1 ranks,
its p-value; the ranks of one replicate's populations are not independent,
so the first population alone and one population a replicate in turn are
given too), the same among the populations whose posterior mean Fst is
at least 0.5, and the ranks of Fis; from the "locus" lines the ranks of
the true alpha (its mass at 0 included; ranks taken only where the truth
is selected would not be uniform, so none are), and the calibration of the posterior probabilities of selection: the
loci binned by their probability, the selected loci of each bin against
the sum of its probabilities (under calibration the truths are Bernoulli of
them), sum over bins of (observed - expected)^2 / sum p (1 - p), chi-square
with one degree of freedom a bin that has any variance.

    bench/prior_calibration.py OUTPUT [OUTPUT ...]

With --run it first runs the calibration itself: the replicates of each
kind cut into --jobs blocks run at once (one process of
tarnwick_prior_calibration a block, each in a work folder of its own),
their outputs written to WORK/KIND[_fast]_rFIRST-LAST.txt (an output already
complete is kept: --run again after an interruption only runs what is
missing), then the summary above for each kind, its wall time, and at the
end one markdown table of every kind's p-values:

    bench/prior_calibration.py --run --build BUILD --work WORK [--kinds dominant,snp,intensity,codominant,pool]
        [--fast] [--jobs 4] [--replicates N] [--first R] [--time-only]

--fast gives the chains the vectorised kernels of -fast (tarnwick_prior_calibration
--fast). Each kind runs the setting its documented calibration used:
dominant and SNP matrix -logit_freq on the default schedule, band
intensities -logit_freq on the short one (10 pilot runs of 2 000, 20 000
of burn-in, 2 000 kept one in 10), pooled reads and their control on the
true counts the short one with pools of 20 at depth 30; all 6 loci x 3
populations, 900 replicates (1 000 for the pooled kind and its control).
--replicates overrides the count for every kind; --time-only runs the
replicates and prints only their wall time (the plan for a full run).
"""

import argparse
import concurrent.futures
import math
import os
import subprocess
import sys
import time


def chi2_sf(x, k):
    """Upper tail of the chi-square law with k degrees of freedom: the
    regularised upper incomplete gamma Q(k / 2, x / 2), by its series or
    continued fraction (Numerical Recipes' gser / gcf)."""
    a, x = k / 2.0, x / 2.0
    if x <= 0:
        return 1.0
    gln = math.lgamma(a)
    if x < a + 1:
        term = total = 1.0 / a
        n = a
        while abs(term) > abs(total) * 1e-15:
            n += 1
            term *= x / n
            total += term
        return 1.0 - total * math.exp(-x + a * math.log(x) - gln)
    b = x + 1 - a
    c = 1e300
    d = 1 / b
    h = d
    i = 1
    while True:
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = 1e-300 if abs(d) < 1e-300 else d
        c = b + an / c
        c = 1e-300 if abs(c) < 1e-300 else c
        d = 1 / d
        delta = d * c
        h *= delta
        i += 1
        if abs(delta - 1) < 1e-15:
            break
    return math.exp(-x + a * math.log(x) - gln) * h


def uniformity(ranks, bins):
    """The counts of each rank and their chi-square against the uniform law."""
    counts = [0] * bins
    for r in ranks:
        counts[r] += 1
    expected = len(ranks) / bins
    return counts, sum((c - expected) ** 2 / expected for c in counts)


def p_value(ranks, bins):
    return chi2_sf(uniformity(ranks, bins)[1], bins - 1) if ranks else float("nan")


def summary(ranks, bins):
    n = len(ranks)
    if n == 0:
        return "no ranks"
    counts, chi2 = uniformity(ranks, bins)
    mean = sum(ranks) / n / (bins - 1)
    return (f"{n:5d} ranks, chi-square {chi2:7.2f} ({bins - 1} df), p {chi2_sf(chi2, bins - 1):.3g}, "
            f"mean rank {mean:.3f}; counts {' '.join(map(str, counts))}")


def probability_calibration(loci, bins=10, show=True):
    """loci: (truth selected 0/1, posterior probability) pairs; returns the
    chi-square's p-value, and prints the table of bins with `show`."""
    out = print if show else (lambda *a, **k: None)
    out(f"posterior probability of selection, {len(loci)} loci in {bins} bins:")
    out("| bin | loci | mean probability | selected | expected | (O - E) / sd |")
    out("|---|---|---|---|---|---|")
    chi2, df = 0.0, 0
    for b in range(bins):
        lo, hi = b / bins, (b + 1) / bins
        inside = [(t, p) for t, p in loci if lo <= p < hi or (b == bins - 1 and p == 1.0)]
        if not inside:
            continue
        observed = sum(t for t, _ in inside)
        expected = sum(p for _, p in inside)
        variance = sum(p * (1 - p) for _, p in inside)
        z = (observed - expected) / math.sqrt(variance) if variance > 0 else float("nan")
        if variance > 0:
            chi2 += z * z
            df += 1
        out(f"| {lo:.1f}-{hi:.1f} | {len(inside)} | {expected / len(inside):.3f} | {observed} | "
            f"{expected:.1f} | {z:+.2f} |")
    p = chi2_sf(chi2, df) if df else float("nan")
    out(f"chi-square {chi2:.2f} ({df} df), p {p:.3g}")
    return p


def read_outputs(names):
    """The population rows, the locus rows and the kernels named by the
    outputs (a set: outputs of several builds or kernels are not mixed)."""
    rows = []
    loci = []  # (replicate, locus, truth alpha, rank, draws, probability)
    kernels = set()
    for name in names:
        with open(name) as f:
            for line in f:
                fields = line.split()
                if fields[:2] == ["#", "kernels"]:
                    kernels.add(fields[2])
                    continue
                if fields and fields[0] == "locus":
                    if fields[1] != "replicate":
                        loci.append((int(fields[1]), int(fields[2]), float(fields[3]), int(fields[4]),
                                     int(fields[5]), float(fields[6])))
                    continue
                if not fields or fields[0] == "replicate":
                    continue
                fis = int(fields[7]) if len(fields) > 7 else None
                rows.append((int(fields[0]), int(fields[1]), float(fields[2]), int(fields[3]), int(fields[4]),
                             float(fields[5]), fis))
    if not rows:
        sys.exit("prior_calibration.py: no rows in " + " ".join(names))
    if len(kernels) > 1:
        sys.exit("prior_calibration.py: the outputs ran on different kernels: " + ", ".join(sorted(kernels)))
    return rows, loci, kernels.pop() if kernels else "described"


def summarise(names):
    """Prints the summary of the outputs; returns the p-values for the
    table of kinds."""
    rows, loci, kernels = read_outputs(names)
    bins = rows[0][4] + 1
    replicates = len({r[0] for r in rows})
    print(f"{replicates} replicates, kernels {kernels}")
    print("all populations:          ", summary([r[3] for r in rows], bins))
    print("first population only:    ", summary([r[3] for r in rows if r[1] == 1], bins))
    # The populations of a replicate share its data and its chain, so their
    # ranks are not independent and the chi-square of all of them is too
    # narrow; one population a replicate, in turn, keeps them independent.
    populations = max(r[1] for r in rows)
    print("one population in turn:   ",
          summary([r[3] for r in rows if r[1] == 1 + r[0] % populations], bins))
    print("posterior mean Fst >= 0.5:", summary([r[3] for r in rows if r[5] >= 0.5], bins))
    if rows[0][6] is not None:
        print("Fis, all populations:     ", summary([r[6] for r in rows], bins))
    selection = None
    if loci:
        print("alpha, all loci:          ", summary([l[3] for l in loci], bins))
        selection = probability_calibration([(1 if l[2] != 0.0 else 0, l[5]) for l in loci])
    populations = max(r[1] for r in rows)
    p = dict(replicates=replicates, kernels=kernels,
             fst_all=p_value([r[3] for r in rows], bins),
             fst_first=p_value([r[3] for r in rows if r[1] == 1], bins),
             fst_turn=p_value([r[3] for r in rows if r[1] == 1 + r[0] % populations], bins),
             fis=p_value([r[6] for r in rows], bins) if rows[0][6] is not None else None,
             alpha=p_value([l[3] for l in loci], bins) if loci else None,
             probabilities=selection)
    return p


SHORT = "10,2000,20000,2000,10"
# kind: (options of tarnwick_prior_calibration, replicates, what the table calls it)
SETTINGS = {
    "dominant": (["--logit"], 900, "dominant, -logit_freq, default schedule"),
    "snp": (["--logit"], 900, "SNP matrix, -logit_freq, default schedule"),
    "intensity": (["--logit", "--schedule", SHORT], 900, "band intensities, -logit_freq, short schedule"),
    "codominant": (["--individuals", "20", "--coverage", "30", "--coverage-dispersion", "10", "--schedule", SHORT],
                   1000, "allele counts (the pools' true counts), short schedule"),
    "pool": (["--individuals", "20", "--coverage", "30", "--coverage-dispersion", "10", "--schedule", SHORT],
             1000, "pooled reads, pools of 20 at depth 30, short schedule"),
}


def run_block(binary, kind, options, first, count, fast, output):
    """One process on replicates first .. first + count - 1; the output is
    written under a temporary name and renamed once complete."""
    if os.path.exists(output):
        return output
    folder = output[:-len(".txt")]
    command = [binary, "--kind", kind, "--first", str(first), "--replicates", str(count), "--work", folder]
    command += options + (["--fast"] if fast else [])
    with open(output + ".tmp", "w") as out:
        done = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"prior_calibration.py: {' '.join(command)}: {done.stderr.strip()}")
    os.replace(output + ".tmp", output)
    return output


def run_kinds(args):
    binary = os.path.join(args.build, "bench", "tarnwick_prior_calibration")
    if not os.access(binary, os.X_OK):
        sys.exit(f"prior_calibration.py: no {binary} (configure with -DTARNWICK_BUILD_BENCH=ON)")
    os.makedirs(args.work, exist_ok=True)
    table = []
    for kind in args.kinds:
        options, replicates, label = SETTINGS[kind]
        replicates = args.replicates or replicates
        blocks = min(args.jobs, replicates)
        cuts = [args.first + replicates * b // blocks for b in range(blocks + 1)]
        stem = os.path.join(args.work, kind + ("_fast" if args.fast else ""))
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            outputs = list(pool.map(lambda b: run_block(binary, kind, options, cuts[b], cuts[b + 1] - cuts[b],
                                                        args.fast,
                                                        f"{stem}_r{cuts[b]}-{cuts[b + 1] - 1}.txt"),
                                    range(blocks)))
        wall = time.monotonic() - start
        print(f"\n## {kind}: {replicates} replicates in {blocks} processes: {wall:.1f} s wall "
              f"({wall * blocks / replicates:.2f} s a replicate and process)", flush=True)
        if args.time_only:
            continue
        p = summarise(outputs)
        table.append((label, p))
    if not table:
        return
    print("\n| kind, setting | replicates | kernels | Fst: all / first / in turn | Fis | alpha with its zero mass "
          "| probabilities of selection |")
    print("|---|---|---|---|---|---|---|")

    def cell(x):
        return "not ranked" if x is None else f"{x:.3g}"
    for label, p in table:
        print(f"| {label} | {p['replicates']} | {p['kernels']} | {p['fst_all']:.3g} / {p['fst_first']:.3g} / "
              f"{p['fst_turn']:.3g} | {cell(p['fis'])} | {cell(p['alpha'])} | {cell(p['probabilities'])} |")


def main():
    if "--run" not in sys.argv[1:]:
        if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
            sys.exit(__doc__)
        summarise(sys.argv[1:])
        return
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--run", action="store_true", required=True)
    ap.add_argument("--build", required=True, help="build folder configured with -DTARNWICK_BUILD_BENCH=ON")
    ap.add_argument("--work", required=True, help="folder for the outputs and the replicates' data")
    ap.add_argument("--kinds", default="dominant,snp,intensity,codominant,pool")
    ap.add_argument("--fast", action="store_true", help="run the chains on the fast kernels")
    ap.add_argument("--jobs", type=int, default=4, help="processes at once (default 4)")
    ap.add_argument("--replicates", type=int, help="replicates of every kind (default: the documented count)")
    ap.add_argument("--first", type=int, default=1, help="the first replicate (default 1)")
    ap.add_argument("--time-only", action="store_true", help="print the wall time, not the summary")
    args = ap.parse_args()
    args.kinds = args.kinds.split(",")
    if any(k not in SETTINGS for k in args.kinds) or args.jobs < 1 or (args.replicates or 1) < 1:
        ap.error("--kinds takes " + ", ".join(SETTINGS) + "; --jobs and --replicates at least 1")
    run_kinds(args)


if __name__ == "__main__":
    main()
